#pragma once
// The dialogs of a stamp's password: 192 sets or changes it, 102 asks for it before the stamp
// is placed; and the two steps of their callers, the stamp library's password command and the
// stamp tool's question. UI thread only.

#include <string>

#include "desk/viewer/pages/ecstamp.h"

class QWidget;

class CDialogECStamp {
public:
    explicit CDialogECStamp(const CEcStamp::TRAILER_DATA& trailer, QWidget* parent = nullptr);
    // IDOK with the accepted password, or IDCANCEL. OK stays open with message 2408, 2409 or
    // 2410 until the fields pass.
    int DoModal();
    const std::string& getPassword() const { return m_password; }

    std::string m_old, m_new, m_repeat;

private:
    CEcStamp::TRAILER_DATA m_trailer;
    std::string m_password;
    QWidget* m_parent;
};

class CDlgStampPass {
public:
    explicit CDlgStampPass(QWidget* parent);
    // IDOK with the typed text, or IDCANCEL (Escape, closing); checks nothing.
    int DoModal();
    const std::string& getPassword() const { return m_result; }

    std::string m_text;

private:
    std::string m_result;
    QWidget* m_parent;
};

// The stamp library's command: sets the password of the stamp file through dialog 192 and
// shows message 2406 when that fails (also when cancelled on a protected stamp).
bool setStampPassword(const std::string& path, QWidget* parent);

// The stamp tool before it loads a stamp: true when the stamp has no password or the password
// typed into dialog 102 matches (else message 2405, owned by the view); false when cancelled.
bool askStampPassword(const std::string& path, QWidget* view);
