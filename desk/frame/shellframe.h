#pragma once
// What the client's callback object and main document need of the main window, so they can be
// made and tested without it. Implemented by CMainFrame; every call on the UI thread.
//
// Libraries and windows reach the main frame through messages with fixed ids, sent (the sender
// waits for the answer) or posted (queued) onto the UI thread.

#include <cstdint>
#include <string>

class IFaxFile;
class IFaxFolder;
class IFaxShell;

// wParam: view update hint (a folder event code); object: the folder. Sent from any thread.
inline constexpr unsigned WM_FAX_UPDATEVIEWS = 0x8010;
// text: the notification's text; lParam: its kind (IFaxShell::showStatusText). Posted.
inline constexpr unsigned WM_FAX_STATUSTEXT = 0x8011;
// The send sheet has sent or was cancelled. Posted.
inline constexpr unsigned WM_FAX_SENDSHEETDONE = 0x482;

struct FrameMessage {
    unsigned id = 0;
    std::intptr_t wParam = 0;
    std::intptr_t lParam = 0;
    IFaxFolder* object = nullptr;
    std::string text;  // travels with the message, which owns it
};

class IShellFrame {
public:
    // A notification of a kind of IFaxShell::showStatusText (status bar, popup, tray, sound).
    virtual void showNotification(int kind, const std::string& text) = 0;
    // The frame follows a folder event before the document's views get it as an update hint.
    virtual int updateViewsForEvent(int code, IFaxFolder* folder) = 0;
    // Opens the send sheet for a send record; FALSE when it cannot. TRUE: the frame has the
    // record; FALSE: it stays the caller's.
    virtual int openSendSheet(IFaxShell* shell, IFaxFile* record, void* destination,
                              IFaxFolder** server) = 0;
    // The open send sheet (if any) has finished: it goes.
    virtual void onSendSheetDone() = 0;

protected:
    ~IShellFrame() = default;
};

// Runs a message on the frame by its id: the handler's result for WM_FAX_UPDATEVIEWS, 0 for the
// others, -1 for an id the frame does not know.
int handleFrameMessage(IShellFrame& frame, const FrameMessage& message);

// The application's main window as a shell frame; null before it exists and after it is gone.
IShellFrame* currentShellFrame();
