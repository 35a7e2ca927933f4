#pragma once
// The client's one IFaxShell, handed to every library root. Any thread may call it: calls that
// show something run on the UI thread (the caller waits when it needs an answer); after close()
// the dialogs answer as cancelled at once and notifications are dropped, so shut-down never
// waits on a worker that waits on the UI thread.

#include <memory>

#include "desk/framework/uicallgate.h"
#include "ifaxshell.h"

class CFaxLibUI final : public IFaxShell {
public:
    // The listener (the main document's folder-event sink) is borrowed. UI thread.
    explicit CFaxLibUI(IFaxStatusListener* listener);
    virtual ~CFaxLibUI();
    CFaxLibUI(const CFaxLibUI&) = delete;
    CFaxLibUI& operator=(const CFaxLibUI&) = delete;

    void onProgress(int current, int total, const std::string& caption, const std::string& text,
                    int keepShown) override;
    int selectUsers(IFaxUser::SELECT_PARAM* param, CWnd* parent) override;
    CWaitCursor* beginWait() override;
    IFaxStatusListener* getStatusListener() override;
    int askLogin(std::string* user, std::string* password, int* remember,
                 const std::string& message) override;
    int showStatusText(int kind, const std::string& text) override;
    int showMessage(const char* text, int delaySeconds, unsigned style, int helpId) override;
    int askText(const std::string& caption, const std::string& prompt, std::string* value) override;
    int openSendSheet(IFaxFile* file, IFaxFlowFileData::DEST_DATA* dest, IFaxFolder** serverFolder,
                      int unused) override;
    void showProgressText(int current, int total, const std::string& text) override;

    // The gate every call goes through; the main document sends its folder events through it.
    CUiCallGate& gate() { return *m_gate; }
    // Ends all waiting and later calls with their cancel answers. UI thread.
    void close() { m_gate->close(); }

private:
    IFaxStatusListener* m_listener;
    // Shared only with the lock-wait hook, which may outlive a nested shut-down.
    std::shared_ptr<CUiCallGate> m_gate;
};
