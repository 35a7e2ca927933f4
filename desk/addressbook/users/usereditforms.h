#pragma once
// The edit forms of the right pane, one per entry kind. Each edits a copy of the document's
// current entry and hands it to CUserDoc::saveEntry when its checks pass.

#include <memory>
#include <string>
#include <vector>

#include "desk/framework/docview.h"
#include "ifaxuser.h"

class CUserDoc;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class CUserEditFormBase : public CView {
    Q_OBJECT
public:
    ~CUserEditFormBase() override;
    void OnInitialUpdate() override;
    // Fills the form from the document's current entry; false when the captions are missing.
    bool loadEntry();
    // The save button: checks and hands the copy to the document.
    void OnSave();
    QWidget* form() const { return m_form; }
    const IFaxUser::USER_DATA& copy() const { return m_copy; }

protected:
    CUserEditFormBase(unsigned formId, QWidget* parent);
    CUserDoc* doc() const;
    // Fills the kind's own controls from the copy.
    virtual bool fillControls() = 0;
    // Checks the kind's own controls and stores them in the copy; false refuses the save.
    virtual bool storeControls() = 0;
    static void refuse(unsigned stringId);

    QWidget* m_form = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_extension = nullptr;
    IFaxUser::USER_DATA m_copy;

private:
    void exchangeFrom();
    void exchangeTo();
};

class CUserEditFormCompany : public CUserEditFormBase {
public:
    explicit CUserEditFormCompany(QWidget* parent = nullptr);

protected:
    bool fillControls() override { return true; }
    bool storeControls() override;
};

class CUserEditFormDepart : public CUserEditFormBase {
public:
    explicit CUserEditFormDepart(QWidget* parent = nullptr);

protected:
    bool fillControls() override;
    bool storeControls() override;
};

class CUserEditFormGroup : public CUserEditFormBase {
public:
    explicit CUserEditFormGroup(QWidget* parent = nullptr);
    void OnChooseMembers();

protected:
    bool fillControls() override;
    bool storeControls() override;

private:
    void addMember(IFaxUser::USER_DATA* member);
    std::vector<IFaxUser::USER_DATA*> m_members;
    std::string m_memberIds;
};

class CUserEditFormRole : public CUserEditFormBase {
public:
    class UserRoleData {
    public:
        UserRoleData(int s, int r) : scope(s), right(r) {}
        virtual ~UserRoleData() = default;
        int scope;
        int right;
    };

    explicit CUserEditFormRole(QWidget* parent = nullptr);
    void OnScopeChanged();
    void OnAddRights();
    void OnRemoveRights();
    std::string getRightName(int id) const;
    std::string getScopeName(int scope) const;

protected:
    bool fillControls() override;
    bool storeControls() override;

private:
    void addChosen(int scope, int right, const std::string& scopeText);
    void removeOffered(int right);

    std::vector<int> m_offered[4];
    std::vector<std::unique_ptr<UserRoleData>> m_roles;
    std::string m_scopeNames;
    std::string m_rightNames;
    bool m_offeredFilled = false;
};

class CUserEditFormUser : public CUserEditFormBase {
public:
    explicit CUserEditFormUser(QWidget* parent = nullptr);

protected:
    bool fillControls() override;
    bool storeControls() override;
};

class CUserEditFormUser0102 : public CUserEditFormBase {
public:
    explicit CUserEditFormUser0102(QWidget* parent = nullptr);
    void OnChangeToggled();

protected:
    bool fillControls() override;
    bool storeControls() override;

private:
    void applyEnabling();
};

// The form for an entry kind (the user form by server generation); null for other kinds.
CUserEditFormBase* makeUserEditForm(int kind, bool newServer, QWidget* parent);
