/*
 * Carries the library's callbacks from any thread to the UI thread through one CUiCallGate. Calls
 * that need an answer use call() with a fallback that means cancelled, while notices go through
 * post() or queue(). The constructor also installs a lock-wait hook that drains the gate, and the
 * destructor removes that hook before it closes the gate.
 */
#include "desk/frame/faxlibui.h"

#include <QApplication>
#include <QCursor>
#include <QMetaObject>
#include <QThread>

#include <utility>

#include "desk/frame/shellframe.h"
#include "desk/frame/statustext.h"
#include "desk/framework/docview.h"
#include "desk/framework/messageboxx.h"
#include "desk/framework/shelldialogs.h"
#include "desk/framework/windowlinks.h"
#include "host/link/lockwait.h"

namespace {

// The wait cursor lasts as long as this object; made and deleted on any thread.
class CQtWaitCursor : public CWaitCursor {
public:
    explicit CQtWaitCursor(CUiCallGate& gate) : m_gate(gate) {
        // Qt stacks override cursors, so each one set here needs its own restore; with nested
        // waits the wait cursor stays until the last of them ends.
        m_gate.post([] { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); });
    }
    ~CQtWaitCursor() override {
        m_gate.post([] { QApplication::restoreOverrideCursor(); });
    }

private:
    // Borrowed: the gate must outlive this object, whose destructor posts through it once more.
    CUiCallGate& m_gate;
};

QWidget* parentWidget(CWnd* parent) {
    if (parent)
        return parent->widget();
    CWinAppTarget* app = CWinAppTarget::instance();
    return app && app->m_pMainWnd ? app->m_pMainWnd : nullptr;
}

}  // namespace

CFaxLibUI::CFaxLibUI(IFaxStatusListener* listener)
    : m_listener(listener),
      m_gate(std::make_shared<CUiCallGate>(
          [] { return QThread::currentThread() == qApp->thread(); },
          [](std::function<void()> fn) {
              // A queued connection runs the function later from the event loop of the
              // application's thread, so handing it over does not block the calling thread.
              QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
          })) {
    // While the UI thread waits for a server connection's lock, it answers the workers that wait
    // on it: one of them may hold the lock.
    fax::host::LockWaitHook hook;
    // The same pointer is given to clearLockWaitHook() in the destructor to name whose hook is to
    // go.
    hook.owner = this;
    hook.onUiThread = [] { return qApp && QThread::currentThread() == qApp->thread(); };
    // The weak pointer keeps the hook from holding the gate alive; once the gate is gone, lock()
    // gives null and the hook does nothing.
    hook.runWaitingCalls = [gate = std::weak_ptr<CUiCallGate>(m_gate)] {
        if (const auto open = gate.lock())
            open->drainWaiting();
    };
    hook.runsCallOf = &CUiCallGate::runsCallOf;
    fax::host::setLockWaitHook(std::move(hook));
}

CFaxLibUI::~CFaxLibUI() {
    fax::host::clearLockWaitHook(this);
    m_gate->close();
}

void CFaxLibUI::onProgress(int, int, const std::string&, const std::string&, int) {}

int CFaxLibUI::selectUsers(IFaxUser::SELECT_PARAM* param, CWnd* parent) {
    if (!param)
        return 0;
    // Shown on the UI thread; a worker waits for the choice.
    return m_gate->call<int>(
        [param, parent] {
            // With no selection window linked the answer is 0, the same as for a cancelled choice.
            const auto& pick = faxWindowLinks().selectUsers;
            return pick && pick(param, parentWidget(parent)) ? 1 : 0;
        },
        0);
}

CWaitCursor* CFaxLibUI::beginWait() {
    // No pointer is kept here, so the caller has to delete the object; that deletion is what
    // brings the old cursor back.
    return new CQtWaitCursor(*m_gate);
}

IFaxShell::IFaxStatusListener* CFaxLibUI::getStatusListener() {
    return m_listener;
}

int CFaxLibUI::askLogin(std::string* user, std::string* password, int* remember,
                        const std::string& message) {
    if (!user || !password || !remember)
        return 0;
    struct Answer {
        bool ok = false;
        std::string user, password;
        int remember = 0;
    };
    // The dialog works on copies: the caller's values change only after a confirmed answer.
    Answer in{false, *user, *password, *remember};
    // The answer comes back by value as one piece. The default Answer has ok false, so a closed
    // gate leaves the caller's three values untouched.
    const Answer out = m_gate->call<Answer>(
        [in, message] {
            CPasswd dialog(nullptr, in.user, in.password, in.remember, message);
            Answer a;
            a.ok = dialog.DoModal() == IDOK;
            a.user = dialog.m_user;
            a.password = dialog.m_password;
            a.remember = dialog.m_remember;
            return a;
        },
        Answer{});
    if (!out.ok)
        return 0;
    *user = out.user;
    *password = out.password;
    *remember = out.remember;
    return 1;
}

int CFaxLibUI::showStatusText(int kind, const std::string& text) {
    // Posted as the window message would be, also from the UI thread: the frame shows the text
    // after the library's call has returned.
    FrameMessage message{WM_FAX_STATUSTEXT, 0, kind, nullptr, text};
    m_gate->queue([message = std::move(message)] {
        if (IShellFrame* frame = currentShellFrame())
            handleFrameMessage(*frame, message);
    });
    // Says that the text was queued, not that it was shown: the frame is looked up when the
    // message runs, and without one the text is dropped.
    return 1;
}

int CFaxLibUI::showMessage(const char* text, int delaySeconds, unsigned style, int helpId) {
    // A std::string cannot be built from a null pointer, so null text becomes an empty message.
    // For the fallback below, the mask keeps only the button set of style: MB_YESNO combined with
    // an icon flag still gives IDNO.
    const std::string message = text ? text : "";
    // A closed gate answers as if the box had been cancelled.
    const int cancelled =
        (style & 0xF) == MB_OK ? IDOK : ((style & 0xF) == MB_YESNO ? IDNO : IDCANCEL);
    return m_gate->call<int>(
        [message, delaySeconds, style, helpId] {
            CMessageBoxX box(message, nullptr, style, nullptr, helpId);
            box.setAutoClose(delaySeconds, style == MB_YESNO ? IDNO : IDCANCEL, true, false);
            return box.DoModal();
        },
        cancelled);
}

int CFaxLibUI::askText(const std::string& caption, const std::string& prompt, std::string* value) {
    if (!value)
        return 0;
    struct Answer {
        bool ok = false;
        std::string value;
    };
    // The dialog edits a copy, so a cancelled prompt leaves *value as it was.
    const std::string current = *value;
    const Answer out = m_gate->call<Answer>(
        [caption, prompt, current] {
            std::string edited = current;
            Answer a;
            a.ok = CDlgInput::ask(parentWidget(nullptr), caption, prompt, &edited);
            a.value = edited;
            return a;
        },
        Answer{});
    if (!out.ok)
        return 0;
    *value = out.value;
    return 1;
}

int CFaxLibUI::openSendSheet(IFaxFile* file, IFaxFlowFileData::DEST_DATA* dest,
                             IFaxFolder** serverFolder, int) {
    return m_gate->call<int>(
        [this, file, dest, serverFolder] {
            // The frame is looked up on the UI thread at the time of the call; with none open the
            // answer is 0, like that of a closed gate.
            IShellFrame* frame = currentShellFrame();
            return frame ? frame->openSendSheet(this, file, dest, serverFolder) : 0;
        },
        0);
}

void CFaxLibUI::showProgressText(int, int, const std::string& text) {
    // Only the text is passed on; the two counters are not used.
    const PostedStatusText posted = progressStatusText(text);
    showStatusText(posted.kind, posted.text);
}
