#pragma once
// Tiny stand-ins for the few window-framework types that cross the library interfaces.
// The libraries only pass these around; the desktop client derives its own kinds from them.

// A window handle as the libraries see it: opaque, only ever passed through (may be null).
class CWnd;

// Base of objects handed to the client's views as an update hint.
class CObject {
public:
    virtual ~CObject() = default;
};

// Wait cursor marker: the client's derived object shows the wait cursor for as long as it
// lives; whoever receives one deletes it to end the wait.
class CWaitCursor {
public:
    virtual ~CWaitCursor() = default;
};

// Message-box styles and button ids used with IFaxShell::showMessage (the usual values).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
