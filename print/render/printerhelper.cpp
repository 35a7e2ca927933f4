/*
 * Turns documents into fax files through the fax engine and holds the listeners and the receiver
 * of printed jobs. createReceiver has to run before submitToEngine, which takes the engine handle
 * from the receiver and returns 0 without one. One document goes straight to the engine; several
 * become part files beside the target, which FaxRenderHelper::MergeTiff joins. writeAttachList
 * also works without a receiver and then leaves out only the status text.
 */
#include "print/render/printerhelper.h"

#include <filesystem>

#include "common/textmanage.h"
#include "platform/faxman/faxman.h"
#include "platform/printpipe/printpipe.h"
#include "print/render/faxrenderhelper.h"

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
    // setListener(nullptr) brings the default listener back.
    return m_currentListener ? m_currentListener : m_defaultListener;
}

int CPrinterHelper::submitToEngine(const std::string& first, const std::string& second) {
    if (!m_window)
        return 0;
    // Several documents joined by "+" become one fax file, their pages in that order; an empty
    // name between the marks is skipped.
    std::vector<std::string> sources;
    // The last name ends at size(), which puts start one past it and ends the loop. "a++b" gives
    // plus 1, 2 and 4: "a" is taken, the empty piece at 2 is skipped and "b" is taken.
    for (std::size_t start = 0; start <= first.size();) {
        std::size_t plus = first.find('+', start);
        if (plus == std::string::npos)
            plus = first.size();
        if (plus > start)
            sources.push_back(first.substr(start, plus - start));
        start = plus + 1;
    }
    if (sources.size() <= 1)
        return !sources.empty() && FaxCreate(m_window->engineHandle(), sources[0].c_str(),
                                             second.c_str(), 0) == FAXMAN_OK;
    std::vector<std::string> parts;
    auto removeParts = [&parts] {
        std::error_code ec;
        for (const std::string& part : parts)
            std::filesystem::remove(part, ec);
    };
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The name is listed before the engine runs, so that removeParts also reaches what a
        // failed call left behind; a part that was never made is no error there.
        parts.push_back(second + ".part" + std::to_string(i));
        if (FaxCreate(m_window->engineHandle(), sources[i].c_str(), parts.back().c_str(), 0) !=
            FAXMAN_OK) {
            removeParts();
            return 0;
        }
    }
    const int merged = FaxRenderHelper::MergeTiff(parts, second);
    removeParts();
    return merged ? 1 : 0;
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
