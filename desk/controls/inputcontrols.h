#pragma once
// Input controls the client's dialogs and pages use: an edit for dial strings, one for login
// names of appliance users, a read-only edit holding a choice of appliance users, a list whose
// items show their whole text as a tool tip, a combo box whose drop-down list is taller, and
// the opening of a contact's web or mail address.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <string>
#include <vector>

#include "ifaxuser.h"

class IFaxFolder;

class CDailEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CDailEdit(QWidget* parent = nullptr);
    // The characters accepted besides the digits ("#+-,*" until changed).
    void setAllowedChars(const std::string& chars);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::string m_allowed;
};

class CUnixUserEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CUnixUserEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class CFaxUserSelEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CFaxUserSelEdit(QWidget* parent = nullptr);

    void setFolder(IFaxFolder* server) { m_server = server; }
    void setEntryKinds(int mask) { m_kinds = mask; }
    // Ids or login names separated by ",".
    void setUsers(const std::string& list);
    std::string getUserIds() const { return m_ids; }
    std::string getUserNames() const { return m_names; }
    // The directory's entries of the chosen ids (they stay the directory's).
    void getUsers(std::vector<IFaxUser::USER_DATA*>& out);
    std::string getUserName(int id);
    // Opens the user picker; true when the user confirmed a new choice.
    bool chooseUsers();

private:
    IFaxUser* directory() const;
    void append(const IFaxUser::USER_DATA& user);

    IFaxFolder* m_server = nullptr;
    int m_kinds = 0;
    std::string m_ids;
    std::string m_names;
};

class CExListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CExListBox(QWidget* parent = nullptr);
    // The tool tip of the item in that row: its text, cut to 79 characters.
    static QString toolTipOf(const QString& itemText);

protected:
    bool viewportEvent(QEvent* event) override;
};

class CFaxComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kExtraHeight = 60;
    explicit CFaxComboBox(QWidget* parent = nullptr);
    void showPopup() override;
    bool enlarged() const { return m_enlarged; }

private:
    bool m_enlarged = false;
};

class CPhoneBookHyperLink {
public:
    // Opens a web or mail address through the desktop; above 32 on success. Any other kind of
    // address is refused (5) and nothing is started.
    static int openLink(const char* target, int showCommand);
};
