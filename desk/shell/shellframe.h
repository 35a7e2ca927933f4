#pragma once
// What the client's callback object and main document need of the main window, so they can be
// made and tested without it. Implemented by CMainFrame; every call on the UI thread.

#include <string>

class IFaxFile;
class IFaxFolder;
class IFaxShell;

class IShellFrame {
public:
    // A notification of a kind of IFaxShell::showStatusText (status bar, popup, tray, sound).
    virtual void showNotification(int kind, const std::string& text) = 0;
    // The views of the main document follow a folder event (hint = code, object = folder).
    virtual int updateViewsForEvent(int code, IFaxFolder* folder) = 0;
    // Opens the send sheet for a send record; FALSE when it cannot.
    virtual int openSendSheet(IFaxShell* shell, IFaxFile* record, void* destination,
                              IFaxFolder** server) = 0;

protected:
    ~IShellFrame() = default;
};

// The application's main window as a shell frame; null before it exists and after it is gone.
IShellFrame* currentShellFrame();
