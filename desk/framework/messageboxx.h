#pragma once
// The client's message box: a standard box that may close itself after some seconds by pressing
// one of its buttons, showing the seconds left in its caption during the last ten.

#include <string>

#include "desk/framework/countdown.h"

class CWnd;
class QMessageBox;

class CMessageBoxX {
public:
    // Caption null: the application's name (string APP_TITLE). Owner null: the main window.
    CMessageBoxX(const std::string& text, const char* caption, unsigned style, CWnd* owner,
                 int helpValue);

    void setAutoClose(int seconds, int buttonId, bool showCountdown, bool restartOnInput);
    // Shows the box modally; the button id pressed (IDOK, IDCANCEL, IDYES, IDNO, ...).
    int DoModal();

private:
    std::string m_text;
    std::string m_caption;
    unsigned m_style;
    CWnd* m_owner;
    int m_helpValue;  // kept for the caller; no help system here
    CMessageBoxCountdown m_countdown;
};
