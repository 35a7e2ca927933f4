#pragma once
// The fax printer object of FaxRender: one per process, reached through
// FaxRenderHelper::GetFaxPress. Every printed job ends as one call of its current listener, on
// the client's user-interface thread. Holders never delete it.
//
// The order of the operations is part of the contract between deliverables: do not reorder.

#include <string>

class IFaxPress {
public:
    // Receives printed jobs, one call per job or status text; the text depends on the kind. The
    // result is ignored.
    class IPrinterListener {
    public:
        enum Kind : int {
            kPageFile = 0,   // the full path of the job's page file
            kStatus = 1,     // a status text of the fax engine
            kJobFailed = 2,  // why a printed job could not be made into fax pages
        };
        virtual int onPrinterEvent(int kind, const std::string& text) = 0;

    protected:
        ~IPrinterListener() = default;
    };

    // The current listener; null makes the default listener (given at creation) current again.
    virtual void setListener(IPrinterListener* listener) = 0;
    // The current listener when one is set, else the default one.
    virtual IPrinterListener* getListener() = 0;
    // Converts the document `first` into the fax TIFF `second` through the fax engine; TRUE
    // when the engine reports success.
    virtual int submitToEngine(const std::string& first, const std::string& second) = 0;
    // Appends the path and CR LF to the attachment list "att.re" in the user's print folder
    // (the first argument is not read). TRUE, also when the file could not be written.
    virtual int writeAttachList(int unused, const std::string& path) = 0;

protected:
    ~IFaxPress() = default;
};
