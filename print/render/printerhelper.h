#pragma once
// The fax printer object: its listeners and the receiver of printed jobs.

#include <memory>
#include <string>

#include "ifaxpress.h"
#include "print/render/faxmsggetdlg.h"

// The user's private folder of the print road ("att.re"), ending with "/"; empty when the user
// has no runtime folder.
std::string faxRenderTempDir();

class CPrinterHelper : public IFaxPress {
public:
    explicit CPrinterHelper(IPrinterListener* defaultListener);
    virtual ~CPrinterHelper();

    void setListener(IPrinterListener* listener) override;
    IPrinterListener* getListener() override;
    int submitToEngine(const std::string& first, const std::string& second) override;
    int writeAttachList(int unused, const std::string& path) override;

    // Makes the receiver and runs its initialisation.
    void createReceiver(const std::string& enginePrinter, const std::string& pipePrinter,
                        UiExecutor executor);
    CFaxMsgGetDlg* receiver() const { return m_window.get(); }

private:
    IPrinterListener* m_defaultListener;
    IPrinterListener* m_currentListener = nullptr;
    std::unique_ptr<CFaxMsgGetDlg> m_window;
};
