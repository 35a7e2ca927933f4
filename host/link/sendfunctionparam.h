#pragma once
// The protocol keywords with which a job folder selects, reads and deletes its jobs: "JOB",
// "JPARM", "JDELE" for send jobs, "FLOW", "FPARM", "FDELE" for internal forwards.

#include <string>

class IFaxFile;

class ISendFunctionParam {
public:
    virtual std::string getJobCommand() = 0;
    virtual std::string getParamCommand() = 0;
    // TRUE when a parameter query answers with several lines.
    virtual int hasMultiLineParams() = 0;
    virtual std::string getDeleteCommand() = 0;
    // The server document to delete together with the job, or empty.
    virtual std::string getDocumentToDelete(IFaxFile* file) = 0;

protected:
    ~ISendFunctionParam() = default;
};
