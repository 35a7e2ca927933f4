/*
 * Records what the code under test asks of a shell and its status listener, and answers from
 * queues that the test fills beforehand. A shell call takes m_lock, notes its arguments, logs its
 * name through record, which wakes waitForCalls, and then takes the front answer of its own queue
 * or a default. The listener has a separate mutex and can pass folder events and view updates on
 * to hooks, which run after that mutex is released. Tests read the notes back as copies, so
 * another thread may go on adding to them meanwhile. Scripts have to be queued before the call
 * that is to use them.
 */
#include "fakeshell.h"

#include <algorithm>
#include <utility>

namespace fax::test {

int FakeStatusListener::onFolderEvent(int code, IFaxFolder* folder) {
    {
        std::lock_guard guard(m_lock);
        m_folderEvents.push_back({code, folder});
    }
    m_changed.notify_all();
    // The inner block has released m_lock by now, so a hook may call folderEvents() or clear()
    // without locking the same non-recursive mutex twice. Waiters are notified before the hook
    // runs, so waitForFolderEvents can return while the hook is still busy.
    if (m_folderEventHook)
        m_folderEventHook(code, folder);
    return 1;
}

void FakeStatusListener::updateViews(int hint, CObject* object) {
    {
        std::lock_guard guard(m_lock);
        m_viewUpdates.push_back({hint, object});
    }
    // Runs outside the lock for the same reason as the folder hook. No notify is needed here,
    // because waitForFolderEvents counts folder events alone.
    if (m_viewUpdateHook)
        m_viewUpdateHook(hint, object);
}

void FakeStatusListener::setFolderEventHook(std::function<void(int, IFaxFolder*)> hook) {
    m_folderEventHook = std::move(hook);
}

void FakeStatusListener::setViewUpdateHook(std::function<void(int, CObject*)> hook) {
    m_viewUpdateHook = std::move(hook);
}

void FakeStatusListener::onFileReady(IFaxFile* file, const std::string& text) {
    std::lock_guard guard(m_lock);
    m_filesReady.push_back({file, text});
}

std::vector<FakeStatusListener::FolderEvent> FakeStatusListener::folderEvents() const {
    std::lock_guard guard(m_lock);
    return m_folderEvents;
}

std::vector<FakeStatusListener::ViewUpdate> FakeStatusListener::viewUpdates() const {
    std::lock_guard guard(m_lock);
    return m_viewUpdates;
}

std::vector<FakeStatusListener::FileReady> FakeStatusListener::filesReady() const {
    std::lock_guard guard(m_lock);
    return m_filesReady;
}

// Forgets the notes but keeps the hooks. A later waitForFolderEvents counts from zero again, since
// it looks at the current size of the list.
void FakeStatusListener::clear() {
    std::lock_guard guard(m_lock);
    m_folderEvents.clear();
    m_viewUpdates.clear();
    m_filesReady.clear();
}

bool FakeStatusListener::waitForFolderEvents(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, timeout, [&] { return m_folderEvents.size() >= count; });
}

// The cursor handed out by beginWait; deleting it lowers the count of open waits. The constructor
// must not take m_lock, because beginWait creates the cursor while holding it.
class FakeShell::WaitCursor final : public CWaitCursor {
public:
    explicit WaitCursor(FakeShell& shell) : m_shell(shell) {}
    ~WaitCursor() override {
        std::lock_guard guard(m_shell.m_lock);
        --m_shell.m_waitsOpen;
    }

private:
    FakeShell& m_shell;
};

// A listener passed in is only pointed to and has to outlive its use through the shell; null
// selects the built-in one.
FakeShell::FakeShell(IFaxShell::IFaxStatusListener* listener)
    : m_listener(listener ? listener : &m_ownListener) {}

FakeShell::~FakeShell() = default;

void FakeShell::record(const char* op) {
    m_calls.emplace_back(op);
    m_changed.notify_all();
}

void FakeShell::onProgress(int current, int total, const std::string& caption,
                           const std::string& text, int keepShown) {
    std::lock_guard guard(m_lock);
    m_progress.push_back({current, total, caption, text, keepShown});
    record("onProgress");
}

int FakeShell::selectUsers(IFaxUser::SELECT_PARAM* param, CWnd* parent) {
    std::lock_guard guard(m_lock);
    // Directory and mode are copied out now because param is valid only during the call; a null
    // param is noted as null and 0.
    m_userPicks.push_back(
        {param, parent, param ? param->directory : nullptr, param ? param->mode : 0});
    record("selectUsers");
    if (m_pickAnswers.empty())
        return 0;
    // The answer is moved out before pop_front destroys the element. It is used up even when it
    // says cancel, so the next call gets the following one.
    PickAnswer answer = std::move(m_pickAnswers.front());
    m_pickAnswers.pop_front();
    if (!answer.confirm)
        return 0;
    if (param && param->directory && param->chosen) {
        // Entries are appended in the order of the indexes, and an index past the end is skipped:
        // with 3 entries, {2, 5, 0} adds entries 2 and 0. The call still returns 1.
        for (std::size_t index : answer.indexes)
            if (index < param->directory->size())
                param->chosen->push_back((*param->directory)[index]);
    }
    return 1;
}

CWaitCursor* FakeShell::beginWait() {
    std::lock_guard guard(m_lock);
    ++m_waitsBegun;
    ++m_waitsOpen;
    record("beginWait");
    // The caller owns the cursor and ends the wait by deleting it. After two calls and one delete,
    // waitsBegun is 2 and waitsOpen is 1.
    return new WaitCursor(*this);
}

IFaxShell::IFaxStatusListener* FakeShell::getStatusListener() {
    std::lock_guard guard(m_lock);
    record("getStatusListener");
    return m_listener;
}

int FakeShell::askLogin(std::string* user, std::string* password, int* remember,
                        const std::string& message) {
    std::lock_guard guard(m_lock);
    // Noted before an answer can overwrite the same variables, so the record holds what the caller
    // passed in. On cancel the variables stay untouched.
    m_logins.push_back({user ? *user : std::string(), password ? *password : std::string(),
                        remember ? *remember : 0, message});
    record("askLogin");
    if (m_loginAnswers.empty())
        return 0;
    LoginAnswer answer = std::move(m_loginAnswers.front());
    m_loginAnswers.pop_front();
    if (!answer.confirm)
        return 0;
    if (user)
        *user = answer.user;
    if (password)
        *password = answer.password;
    if (remember)
        *remember = answer.remember;
    return 1;
}

int FakeShell::showStatusText(int kind, const std::string& text) {
    std::lock_guard guard(m_lock);
    m_statusTexts.push_back({kind, text});
    record("showStatusText");
    return 1;
}

int FakeShell::showMessage(const char* text, int delaySeconds, unsigned style, int helpId) {
    std::lock_guard guard(m_lock);
    m_messages.push_back({text ? text : "", delaySeconds, style, helpId});
    record("showMessage");
    // With one scripted button, the first call returns that button and the second returns
    // m_defaultMessage.
    if (m_messageAnswers.empty())
        return m_defaultMessage;
    const int button = m_messageAnswers.front();
    m_messageAnswers.pop_front();
    return button;
}

int FakeShell::askText(const std::string& caption, const std::string& prompt, std::string* value) {
    std::lock_guard guard(m_lock);
    m_textRequests.push_back({caption, prompt, value ? *value : std::string()});
    record("askText");
    if (m_textAnswers.empty())
        return 0;
    TextAnswer answer = std::move(m_textAnswers.front());
    m_textAnswers.pop_front();
    if (!answer.confirm)
        return 0;
    if (value)
        *value = answer.value;
    return 1;
}

int FakeShell::openSendSheet(IFaxFile* file, IFaxFlowFileData::DEST_DATA* dest,
                             IFaxFolder** serverFolder, int unused) {
    std::lock_guard guard(m_lock);
    m_sendSheets.push_back({file, dest, serverFolder ? *serverFolder : nullptr, unused});
    record("openSendSheet");
    // Without a script this succeeds, whereas the login, text and user prompts fall back to
    // cancel.
    if (m_sendSheetAnswers.empty())
        return 1;
    const int result = m_sendSheetAnswers.front();
    m_sendSheetAnswers.pop_front();
    return result;
}

void FakeShell::showProgressText(int current, int total, const std::string& text) {
    std::lock_guard guard(m_lock);
    m_progressTexts.push_back({current, total, text});
    record("showProgressText");
}

void FakeShell::scriptLogin(LoginAnswer answer) {
    std::lock_guard guard(m_lock);
    m_loginAnswers.push_back(std::move(answer));
}

void FakeShell::scriptMessage(int button) {
    std::lock_guard guard(m_lock);
    m_messageAnswers.push_back(button);
}

void FakeShell::scriptText(TextAnswer answer) {
    std::lock_guard guard(m_lock);
    m_textAnswers.push_back(std::move(answer));
}

void FakeShell::scriptPick(PickAnswer answer) {
    std::lock_guard guard(m_lock);
    m_pickAnswers.push_back(std::move(answer));
}

void FakeShell::scriptSendSheet(int result) {
    std::lock_guard guard(m_lock);
    m_sendSheetAnswers.push_back(result);
}

void FakeShell::setDefaultMessage(int button) {
    std::lock_guard guard(m_lock);
    m_defaultMessage = button;
}

std::vector<std::string> FakeShell::calls() const {
    std::lock_guard guard(m_lock);
    return m_calls;
}

std::size_t FakeShell::callCount(const std::string& op) const {
    std::lock_guard guard(m_lock);
    return static_cast<std::size_t>(std::count(m_calls.begin(), m_calls.end(), op));
}

// Each getter returns a copy made under the lock. The return type is spelled FakeShell::type
// because it stands before the qualified name, where the class scope does not apply yet.
#define FAKESHELL_GETTER(type, name, member)               \
    std::vector<FakeShell::type> FakeShell::name() const { \
        std::lock_guard guard(m_lock);                     \
        return member;                                     \
    }
FAKESHELL_GETTER(Progress, progress, m_progress)
FAKESHELL_GETTER(UserPick, userPicks, m_userPicks)
FAKESHELL_GETTER(LoginRequest, logins, m_logins)
FAKESHELL_GETTER(StatusText, statusTexts, m_statusTexts)
FAKESHELL_GETTER(Message, messages, m_messages)
FAKESHELL_GETTER(TextRequest, textRequests, m_textRequests)
FAKESHELL_GETTER(SendSheet, sendSheets, m_sendSheets)
FAKESHELL_GETTER(ProgressText, progressTexts, m_progressTexts)
#undef FAKESHELL_GETTER

int FakeShell::waitsBegun() const {
    std::lock_guard guard(m_lock);
    return m_waitsBegun;
}

int FakeShell::waitsOpen() const {
    std::lock_guard guard(m_lock);
    return m_waitsOpen;
}

bool FakeShell::waitForCalls(const std::string& op, std::size_t count,
                             std::chrono::milliseconds timeout) const {
    std::unique_lock guard(m_lock);
    // The whole call log is counted, so calls made before the wait count too: with one askLogin
    // already logged, waiting for 2 needs just one more. The result is false if the count is still
    // short at the timeout.
    return m_changed.wait_for(guard, timeout, [&] {
        return static_cast<std::size_t>(std::count(m_calls.begin(), m_calls.end(), op)) >= count;
    });
}

}  // namespace fax::test
