#pragma once
// The libraries' way to the user. The client implements IFaxShell once, hands it to every
// library root and keeps it alive longer than all of them; libraries never delete it, nor the
// listener it returns. Every operation may be called from any thread.
//
// The order of the operations is part of the contract between deliverables: do not reorder.

#include <string>

#include "framework.h"
#include "ifaxflowfiledata.h"
#include "ifaxuser.h"

class IFaxFile;
class IFaxFolder;

// Progress callback; also implemented by progress dialogs and some server folders.
class IFaxProgressUI {
public:
    virtual void onProgress(int current, int total, const std::string& caption,
                            const std::string& text, int keepShown) = 0;

protected:
    ~IFaxProgressUI() = default;
};

class IFaxShell : public IFaxProgressUI {
public:
    // Notification kinds of showStatusText.
    static constexpr int STATUS_NEW_FAX = 0;
    static constexpr int STATUS_POPUP = 1;
    static constexpr int STATUS_WORKING = 2;
    static constexpr int STATUS_IDLE = 3;
    static constexpr int STATUS_REMOVE_NEW_FAX = 4;
    static constexpr int STATUS_BAR = 5;
    static constexpr int STATUS_BAR_BALLOON = 6;
    static constexpr int STATUS_NEW_FAX_ALT = 10;
    static constexpr int STATUS_POPUP_ALT = 20;

    // Sink of folder events; implemented by the client's main document.
    class IFaxStatusListener {
    public:
        // Folder event codes.
        static constexpr int EVENT_CHANGED = 1;
        static constexpr int EVENT_CHILD_ADDED = 2;    // folder: the new child
        static constexpr int EVENT_CHILD_REMOVED = 3;  // folder: the child, still alive
        static constexpr int EVENT_CHILD_MOVED = 4;    // folder: the moved child
        static constexpr int EVENT_CONTENT_CHANGED = 5;
        static constexpr int EVENT_REBUILDING = 7;
        static constexpr int EVENT_REBUILT = 8;

        virtual int onFolderEvent(int code, IFaxFolder* folder) = 0;
        virtual void updateViews(int hint, CObject* object) = 0;
        virtual void onFileReady(IFaxFile* file, const std::string& text) = 0;

    protected:
        ~IFaxStatusListener() = default;
    };

    // Runs the user picker on `param`; TRUE when the user confirmed.
    virtual int selectUsers(IFaxUser::SELECT_PARAM* param, CWnd* parent) = 0;
    // Starts the wait cursor; the caller deletes the object to end it. Null only when out of
    // memory.
    virtual CWaitCursor* beginWait() = 0;
    // Never null while the client runs. Borrowed.
    virtual IFaxStatusListener* getStatusListener() = 0;
    // Asks for credentials; TRUE when confirmed, and only then the three values change.
    virtual int askLogin(std::string* user, std::string* password, int* remember,
                         const std::string& message) = 0;
    // Shows a notification of the given kind; always TRUE.
    virtual int showStatusText(int kind, const std::string& text) = 0;
    // Message box with `style` (MB_*); a delay above 0 closes it by itself after that many
    // seconds (IDCANCEL, or IDNO for a Yes/No box). Returns the button id.
    virtual int showMessage(const char* text, int delaySeconds, unsigned style, int helpId) = 0;
    // Asks for a text; TRUE when confirmed, and only then `value` changes.
    virtual int askText(const std::string& caption, const std::string& prompt,
                        std::string* value) = 0;
    // Opens the send sheet for a send record (or adds its pages to the open sheet); FALSE when
    // the user may not send. On TRUE the shell has the record (the sheet keeps it, or it is
    // deleted once its pages joined the open sheet); on FALSE it stays the caller's. The
    // destination and folder stay the caller's.
    virtual int openSendSheet(IFaxFile* file, IFaxFlowFileData::DEST_DATA* dest,
                              IFaxFolder** serverFolder, int unused) = 0;
    // Status-bar text; a text holding "(alert)" is shown with a balloon.
    virtual void showProgressText(int current, int total, const std::string& text) = 0;

protected:
    ~IFaxShell() = default;
};
