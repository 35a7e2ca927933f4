#pragma once
// Recording stand-in for the client's IFaxShell and its status listener. Every call is kept
// with its arguments; askLogin, showMessage, askText, selectUsers and openSendSheet answer from
// scripts (first in, first out) and fall back to a default answer. Safe to call from any
// thread: worker threads of the libraries call it while the test reads it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ifaxshell.h"

namespace fax::test {

class FakeStatusListener final : public IFaxShell::IFaxStatusListener {
public:
    struct FolderEvent {
        int code;
        IFaxFolder* folder;
        bool operator==(const FolderEvent&) const = default;
    };
    struct ViewUpdate {
        int hint;
        CObject* object;
    };
    struct FileReady {
        IFaxFile* file;
        std::string text;
    };

    int onFolderEvent(int code, IFaxFolder* folder) override;
    void updateViews(int hint, CObject* object) override;
    void onFileReady(IFaxFile* file, const std::string& text) override;

    std::vector<FolderEvent> folderEvents() const;
    std::vector<ViewUpdate> viewUpdates() const;
    std::vector<FileReady> filesReady() const;
    void clear();
    // Waits until at least `count` folder events have arrived.
    bool waitForFolderEvents(std::size_t count, std::chrono::milliseconds timeout);
    // Runs on every folder event and view update after it is written down, on the raising
    // thread (as the client's sink runs its view updates). Set before events may come.
    void setFolderEventHook(std::function<void(int code, IFaxFolder* folder)> hook);
    void setViewUpdateHook(std::function<void(int hint, CObject* object)> hook);

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<FolderEvent> m_folderEvents;
    std::vector<ViewUpdate> m_viewUpdates;
    std::vector<FileReady> m_filesReady;
    std::function<void(int, IFaxFolder*)> m_folderEventHook;
    std::function<void(int, CObject*)> m_viewUpdateHook;
};

class FakeShell final : public IFaxShell {
public:
    struct Progress {
        int current, total;
        std::string caption, text;
        int keepShown;
    };
    struct UserPick {
        IFaxUser::SELECT_PARAM* param;  // valid during the call only
        CWnd* parent;
        // Read from the selection at the call.
        const std::vector<IFaxUser::USER_DATA*>* directory;
        int mode;
    };
    struct LoginRequest {
        std::string user, password;  // as given in
        int remember;
        std::string message;
    };
    struct StatusText {
        int kind;
        std::string text;
        bool operator==(const StatusText&) const = default;
    };
    struct Message {
        std::string text;
        int delaySeconds;
        unsigned style;
        int helpId;
    };
    struct TextRequest {
        std::string caption, prompt, value;
    };
    struct SendSheet {
        IFaxFile* file;
        IFaxFlowFileData::DEST_DATA* dest;
        IFaxFolder* serverFolder;  // the value the pointer pointed to, or null
        int unused;
    };
    struct ProgressText {
        int current, total;
        std::string text;
    };

    // Scripted answers. A confirmed login writes user, password and remember back.
    struct LoginAnswer {
        bool confirm = false;
        std::string user, password;
        int remember = 0;
    };
    struct TextAnswer {
        bool confirm = false;
        std::string value;
    };
    // Picks the directory entries at these indexes into the selection's chosen vector.
    struct PickAnswer {
        bool confirm = false;
        std::vector<std::size_t> indexes;
    };

    explicit FakeShell(IFaxShell::IFaxStatusListener* listener = nullptr);
    ~FakeShell();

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

    // The fake's own listener; getStatusListener answers it unless another was given.
    FakeStatusListener& listener() { return m_ownListener; }
    const FakeStatusListener& listener() const { return m_ownListener; }

    void scriptLogin(LoginAnswer answer);
    void scriptMessage(int button);
    void scriptText(TextAnswer answer);
    void scriptPick(PickAnswer answer);
    void scriptSendSheet(int result);
    // Answers once the scripts are used up (defaults: cancel, IDOK, cancel, cancel, TRUE).
    void setDefaultMessage(int button);

    // Names of the operations called, in call order ("onProgress", "askLogin", ...).
    std::vector<std::string> calls() const;
    std::size_t callCount(const std::string& op) const;
    std::vector<Progress> progress() const;
    std::vector<UserPick> userPicks() const;
    std::vector<LoginRequest> logins() const;
    std::vector<StatusText> statusTexts() const;
    std::vector<Message> messages() const;
    std::vector<TextRequest> textRequests() const;
    std::vector<SendSheet> sendSheets() const;
    std::vector<ProgressText> progressTexts() const;
    // Wait cursors handed out, and those not yet deleted (the shell must outlive them).
    int waitsBegun() const;
    int waitsOpen() const;
    // Waits until `op` has been called at least `count` times.
    bool waitForCalls(const std::string& op, std::size_t count,
                      std::chrono::milliseconds timeout) const;

private:
    class WaitCursor;
    void record(const char* op);  // with m_lock held

    FakeStatusListener m_ownListener;
    IFaxShell::IFaxStatusListener* m_listener;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_calls;
    std::vector<Progress> m_progress;
    std::vector<UserPick> m_userPicks;
    std::vector<LoginRequest> m_logins;
    std::vector<StatusText> m_statusTexts;
    std::vector<Message> m_messages;
    std::vector<TextRequest> m_textRequests;
    std::vector<SendSheet> m_sendSheets;
    std::vector<ProgressText> m_progressTexts;
    int m_waitsBegun = 0;
    int m_waitsOpen = 0;

    std::deque<LoginAnswer> m_loginAnswers;
    std::deque<int> m_messageAnswers;
    std::deque<TextAnswer> m_textAnswers;
    std::deque<PickAnswer> m_pickAnswers;
    std::deque<int> m_sendSheetAnswers;
    int m_defaultMessage = IDOK;
};

}  // namespace fax::test
