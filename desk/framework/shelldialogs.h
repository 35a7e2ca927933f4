#pragma once
// Small dialogs of the client built from OrvexRes forms: the login dialog (154), the text input
// (104) and the about box (101).

#include <string>

class CWnd;
class QString;
class QDialog;
class QWidget;

class CPasswd {
public:
    CPasswd(CWnd* parent, const std::string& user, const std::string& password, int remember,
            const std::string& message);
    ~CPasswd();
    // IDOK or IDCANCEL; on IDOK the members hold what was typed (blanks included).
    int DoModal();
    // The check of the OK button: empty when the fields are acceptable, else the message shown.
    static std::string checkFields(const std::string& user, const std::string& password);

    std::string m_password;
    std::string m_user;
    int m_remember;
    std::string m_message;

    // The dialog while DoModal runs (for tests); null otherwise.
    static QDialog* activeDialog();

private:
    QWidget* m_parent;
};

class CDlgInput {
public:
    // Runs the input box; on OK the edited text goes to value and the result is true.
    static bool ask(QWidget* parent, const std::string& title, const std::string& prompt,
                    std::string* value);
};

class CAboutDlg {
public:
    explicit CAboutDlg(QWidget* parent) : m_parent(parent) {}
    int DoModal();

private:
    QWidget* m_parent;
};

// A filter of the form "description|pattern|...||" as Qt writes it.
QString qtFileFilter(const std::string& filter);
// A file dialog over parent for that filter; the chosen path with the default extension added
// when it has none, or empty after Cancel. A save asks before replacing a file.
std::string chooseFileName(QWidget* parent, bool open, const std::string& filter,
                           const char* extension);
