#pragma once
// Small dialogs the main document, the main frame and the address book open: the logged-on
// appliance user's own details and password (157), the layout page (107), the local access
// password (2495) and the category of copied address-book items (214).

#include <string>

#include "ifaxuser.h"

class CWnd;
class IFaxFolder;
class QDialog;
class QWidget;

// The dialog shown by a DoModal that runs now (for tests); null otherwise.
QDialog* activeSmallDialog();

class CChangeUserPwdDlg {
public:
    // The record is changed in place on OK: its password (when the box is ticked), mail address
    // and display name.
    CChangeUserPwdDlg(IFaxUser::USER_DATA* user, IFaxFolder* server, CWnd* parent);
    int DoModal();

    std::string m_login, m_extension, m_displayName, m_mail;
    std::string m_currentPassword, m_newPassword, m_repeatPassword;
    bool m_changePassword = false;

private:
    IFaxUser::USER_DATA* m_user;
    IFaxFolder* m_server;
    QWidget* m_parent;
};

class CLayoutPage {
public:
    CLayoutPage();
    ~CLayoutPage();
    // The page's widget, made on first use under parent.
    QWidget* page(QWidget* parent);
    // Reads the boxes and stores the pane flags (the contacts pane always off).
    void OnOK();

    bool m_showServerList = false;
    bool m_showPreviewPane = false;
    bool m_showPhoneList = false;

private:
    QWidget* m_page = nullptr;
};

class CLocalPwd {
public:
    enum Mode { MODE_CHANGE = 0, MODE_ASK = 1 };
    explicit CLocalPwd(CWnd* parent, int mode = MODE_CHANGE);
    int DoModal();

    int m_mode;
    std::string m_oldPassword;
    std::string m_password;  // trimmed of blanks on OK
    std::string m_repeat;

private:
    QWidget* m_parent;
};

class CPhoneBookCategorySelDlg {
public:
    explicit CPhoneBookCategorySelDlg(CWnd* parent);
    int DoModal();

    std::string m_category;

private:
    QWidget* m_parent;
};
