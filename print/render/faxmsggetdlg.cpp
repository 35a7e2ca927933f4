/*
 * Takes printed jobs from two sources, the fax engine's notices and the print socket, and reports
 * them to the owner's current listener. A socket job is converted on its reader thread and passed
 * as a closure to the executor; the reader then waits until the closure has run or the receiver
 * closes. Engine notices need no conversion and are reported directly. The shared gate holds the
 * closed flag and the lock and condition of that wait, and outlives the receiver so that late
 * closures can still ask it.
 */
#include "print/render/faxmsggetdlg.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>

#include "ifaxpress.h"
#include "platform/faxman/faxman.h"
#include "platform/paths.h"
#include "print/render/spooltotiff.h"

// The path fills bytes 10 to 139, the kind 140 and 141, the text 142 to 343. The engine fills the
// record by position, so a moved or padded field would be misread.
static_assert(sizeof(FAX_ENGINE_NOTICE) == 344, "the engine's record is 344 bytes");
static_assert(offsetof(FAX_ENGINE_NOTICE, path) == 10 && offsetof(FAX_ENGINE_NOTICE, kind) == 140 &&
                  offsetof(FAX_ENGINE_NOTICE, text) == 142,
              "the engine's record layout");

namespace {

constexpr unsigned long kAllNotifications = 255;

// A field filled to its last byte has no zero; the search stops at size and the whole field is
// taken, for path at most 130 bytes.
std::string fieldText(const char* field, std::size_t size) {
    const void* end = std::memchr(field, '\0', size);
    return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

}  // namespace

// Shared with the calls posted to the user-interface thread, which may run after the receiver
// is gone.
struct CFaxMsgGetDlg::Gate {
    std::mutex lock;
    std::condition_variable done;
    bool closed = false;

    bool isClosed() {
        std::lock_guard<std::mutex> guard(lock);
        return closed;
    }
};

CFaxMsgGetDlg::CFaxMsgGetDlg(IFaxPress* owner, std::string enginePrinter, std::string pipePrinter,
                             UiExecutor executor)
    : m_owner(owner),
      m_enginePrinter(std::move(enginePrinter)),
      m_pipePrinter(std::move(pipePrinter)),
      m_executor(std::move(executor)),
      m_gate(std::make_shared<Gate>()) {}

CFaxMsgGetDlg::~CFaxMsgGetDlg() {
    {
        // Set under the lock, so that a reader between its check and its wait cannot miss it. This
        // must come before the stop, which joins the readers: one waiting for a closure queued on
        // this very thread would never return.
        std::lock_guard<std::mutex> guard(m_gate->lock);
        m_gate->closed = true;
    }
    m_gate->done.notify_all();
    m_server.stop();
}

bool CFaxMsgGetDlg::OnInitDialog() {
    if (!m_enginePrinter.empty()) {
        m_engineHandle = FaxRegisterApp(m_enginePrinter.c_str(), this);
        // Without a handle for the named printer, registration is tried once more with no name.
        if (m_engineHandle == 0)
            m_engineHandle = FaxRegisterApp(nullptr, this);
        FaxSubscribe(m_engineHandle, kAllNotifications);
    }
    if (!m_pipePrinter.empty()) {
        std::string error;
        const std::string path =
            fax::platform::printPipeSocketPath(fax::platform::userName(), m_pipePrinter);
        if (path.empty() ||
            !m_server.start(
                path, [this](const fax::platform::PRINT_PIPE_DATA& data) { onPipeMessage(data); },
                &error))
            std::fprintf(stderr, "create named pipe failed: %s\n", error.c_str());
    }
    return true;
}

std::string CFaxMsgGetDlg::socketPath() const {
    return m_server.running() ? m_server.socketPath() : std::string();
}

void CFaxMsgGetDlg::onPipeMessage(const fax::platform::PRINT_PIPE_DATA& data) {
    if (data.type != fax::platform::kPrintPipeFileReady &&
        data.type != fax::platform::kPrintPipeFileFailed)
        return;
    const std::string path = fax::platform::printPipeFilePath(data);
    // The conversion runs here, on the reader: the user-interface thread gets the page file.
    // A job the notifier could not convert is not tried again.
    std::string error;
    std::shared_ptr<Gate> gate = m_gate;
    std::string pageFile;
    if (data.type == fax::platform::kPrintPipeFileFailed)
        error = printedJobFailure(path);
    else
        // Closing the receiver stops the conversion, so that the readers end at once.
        pageFile = printedJobPageFile(path, error, kSpoolJobTimeoutMs,
                                      [&gate] { return gate->isClosed(); });
    if (gate->isClosed())
        return;
    if (!m_executor) {
        std::lock_guard<std::mutex> guard(m_inlineLock);
        try {
            handOver(path, pageFile, error);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "print job %s: %s\n", path.c_str(), e.what());
        }
        return;
    }
    struct Call {
        bool finished = false;
    };
    // Shared, because on closing the reader may return while the closure is still queued, and a
    // flag on the reader's stack would be gone.
    auto call = std::make_shared<Call>();
    // No lock is held here, so an executor that runs the closure at once does not deadlock;
    // finished is then already true when the wait begins.
    m_executor([this, gate, call, path, pageFile, error] {
        if (gate->isClosed())
            return;
        // The receiver is deleted on this thread only, so it lives for the whole call.
        try {
            handOver(path, pageFile, error);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "print job %s: %s\n", path.c_str(), e.what());
        }
        {
            std::lock_guard<std::mutex> guard(gate->lock);
            call->finished = true;
        }
        // The readers share one condition, so all are woken; each checks its own call and waits on
        // if that is not finished.
        gate->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(gate->lock);
    gate->done.wait(lock, [&] { return call->finished || gate->closed; });
}

int CFaxMsgGetDlg::OnPrintJob(unsigned wParam, const FAX_ENGINE_NOTICE* notice) {
    if (wParam != 1 || !notice)
        return 0;
    uint16_t kind = 0;
    std::memcpy(&kind, reinterpret_cast<const char*>(notice) + offsetof(FAX_ENGINE_NOTICE, kind),
                sizeof(kind));
    if (kind == FAX_ENGINE_NOTICE::KIND_FILE)
        handleJob(kind, fieldText(notice->path, sizeof(notice->path)));
    else if (kind == FAX_ENGINE_NOTICE::KIND_STATUS || kind == FAX_ENGINE_NOTICE::KIND_STATUS_ALT)
        handleJob(kind, fieldText(notice->text, sizeof(notice->text)));
    return 0;
}

void CFaxMsgGetDlg::handOver(const std::string& path, const std::string& pageFile,
                             const std::string& error) {
    // The printed file is recorded even when its conversion failed; an empty pageFile marks the
    // failure.
    m_owner->writeAttachList(0, path);
    IFaxPress::IPrinterListener* listener = m_owner->getListener();
    if (pageFile.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        if (listener)
            listener->onPrinterEvent(IFaxPress::IPrinterListener::kJobFailed, error);
    } else if (listener) {
        listener->onPrinterEvent(IFaxPress::IPrinterListener::kPageFile, pageFile);
    }
}

void CFaxMsgGetDlg::handleJob(int kind, const std::string& pathOrText) {
    if (kind == FAX_ENGINE_NOTICE::KIND_FILE) {
        handOver(pathOrText, pathOrText, {});
    } else if (kind == FAX_ENGINE_NOTICE::KIND_STATUS ||
               kind == FAX_ENGINE_NOTICE::KIND_STATUS_ALT) {
        if (IFaxPress::IPrinterListener* listener = m_owner->getListener())
            listener->onPrinterEvent(IFaxPress::IPrinterListener::kStatus, pathOrText);
    }
}

void CFaxMsgGetDlg::setStatusText(const std::string&) {}
