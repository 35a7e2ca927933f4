#include "print/render/printerhelper.h"

#include "common/textmanage.h"
#include "platform/faxman/faxman.h"
#include "platform/printpipe/printpipe.h"

std::string faxRenderTempDir() {
    const std::string dir = fax::platform::userRuntimeDir();
    return dir.empty() ? std::string() : dir + "/";
}

CPrinterHelper::CPrinterHelper(IPrinterListener* defaultListener)
    : m_defaultListener(defaultListener) {}

CPrinterHelper::~CPrinterHelper() = default;

void CPrinterHelper::setListener(IPrinterListener* listener) {
    m_currentListener = listener;
}

IFaxPress::IPrinterListener* CPrinterHelper::getListener() {
    return m_currentListener ? m_currentListener : m_defaultListener;
}

int CPrinterHelper::submitToEngine(const std::string& first, const std::string& second) {
    if (!m_window)
        return 0;
    return FaxCreate(m_window->engineHandle(), first.c_str(), second.c_str(), 0) == FAXMAN_OK;
}

int CPrinterHelper::writeAttachList(int, const std::string& path) {
    if (m_window)
        m_window->setStatusText(path);
    const std::string dir = faxRenderTempDir();
    if (dir.empty())
        return 1;
    std::string list = dir + "att.re";
    CTextManage().AppendFile(list, path + "\r\n");
    return 1;
}

void CPrinterHelper::createReceiver(const std::string& enginePrinter,
                                    const std::string& pipePrinter, UiExecutor executor) {
    m_window =
        std::make_unique<CFaxMsgGetDlg>(this, enginePrinter, pipePrinter, std::move(executor));
    m_window->OnInitDialog();
}
