#pragma once
// The receiver of printed jobs inside the client: it registers with the local fax engine and
// runs the print socket's listener (platform/printpipe). A job read from the socket is converted
// into its page file on the socket's reader thread, then handed to the client's user-interface
// thread through the executor the client injected, where the page file is given to the fax
// printer object's current listener; the reader waits until it has been handled. Stopping waits
// for a conversion under way (it has a deadline). The receiver has no window.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/printpipe/printpipe.h"
#include "uiexecutor.h"

class IFaxPress;

// The notification record of a printed job, 344 bytes, as the fax engine delivers it.
struct FAX_ENGINE_NOTICE {
    static constexpr uint16_t KIND_FILE = 0;
    static constexpr uint16_t KIND_STATUS = 2;
    static constexpr uint16_t KIND_STATUS_ALT = 3;

    char reserved[10] = {};
    char path[130] = {};  // the page file of kind 0, ended by a zero byte
    uint16_t kind = 0;    // 0 a page file is ready, 2 and 3 a status text
    char text[202] = {};  // the status text of kinds 2 and 3, ended by a zero byte
};

// The id of the job notification (WM_USER + 1000); its wParam is 1.
constexpr unsigned WM_FAX_PRINTJOB = 2024;

class CFaxMsgGetDlg {
public:
    CFaxMsgGetDlg(IFaxPress* owner, std::string enginePrinter, std::string pipePrinter,
                  UiExecutor executor);
    // Stops the listener and joins its threads; a job still waiting for the user-interface
    // thread is dropped.
    ~CFaxMsgGetDlg();
    CFaxMsgGetDlg(const CFaxMsgGetDlg&) = delete;
    CFaxMsgGetDlg& operator=(const CFaxMsgGetDlg&) = delete;

    // Registers with the fax engine (when an engine printer is named) and starts the socket's
    // listener (when a pipe printer is named). True; a listener that cannot start is reported on
    // stderr and the client takes no jobs over the socket.
    bool OnInitDialog();
    // The job notification: wParam must be 1 and the record given. User-interface thread.
    int OnPrintJob(unsigned wParam, const FAX_ENGINE_NOTICE* notice);
    // A notice of kind 0 (a page file) or 2 and 3 (a status text). User-interface thread.
    void handleJob(int kind, const std::string& pathOrText);
    // The window is never shown: the text goes nowhere.
    void setStatusText(const std::string& text);

    long engineHandle() const { return m_engineHandle; }
    // Empty while no listener runs.
    std::string socketPath() const;

private:
    // Reader thread: makes the job's page file, hands it to the user-interface thread and waits
    // for it there.
    void onPipeMessage(const fax::platform::PRINT_PIPE_DATA& data);
    // User-interface thread: records the printed file and gives the listener its page file (kind
    // 0), or the reason there is none (kind 1).
    void handOver(const std::string& path, const std::string& pageFile, const std::string& error);

    struct Gate;

    long m_engineHandle = 0;
    IFaxPress* m_owner;
    std::string m_enginePrinter;
    std::string m_pipePrinter;
    UiExecutor m_executor;
    std::shared_ptr<Gate> m_gate;
    std::mutex m_inlineLock;  // without an executor, jobs run on the readers one at a time
    fax::platform::PrintPipeServer m_server;
};
