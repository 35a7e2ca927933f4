#pragma once
// The document of the user administration: one server node's directory (borrowed from the
// server link), which entries the tree shows, the current node and entry, and the commands that
// add, change, delete, import and export entries. Every change goes to the appliance through
// the user actions of the server node; after a successful one the directory is read again and
// the views are told with HINT_RELOADED. UI thread.

#include <memory>
#include <string>
#include <vector>

#include "desk/addressbook/users/userrules.h"
#include "desk/framework/docview.h"
#include "ifaxuser.h"

class CTreeUserData;
class IFaxConnectConfig;
class IFaxFolder;

class CUserDoc : public CDocument {
public:
    // Hints to the views.
    enum { HINT_RELOADED = 1, HINT_NEW_ENTRY = 2, HINT_SEARCH = 7 };
    enum { STATE_EXISTING = 1, STATE_NEW = 2 };

    struct EditState {
        int editState = STATE_EXISTING;
        IFaxUser::USER_DATA* current = nullptr;  // borrowed in state 1, the document's in 2
        int nodeKind = 1;
        bool nodeHasChildren = false;
        int idToSelect = -1;  // the entry the tree selects after the next rebuild; -1 keeps it
    };

    CUserDoc();
    ~CUserDoc() override;

    // The server node administered (borrowed); a pending new entry is dropped.
    void setFolder(IFaxFolder* server);
    IFaxFolder* getFolder() const { return m_folder; }
    // Chooses what the tree shows from the user's rights and reads the directory. A department
    // administrator whose own entry is missing gets an empty tree.
    void loadDirectory();
    void refreshDirectory(bool reload);

    // The tree's selection changed to node (null: none).
    void setCurrentNode(const CTreeUserData* node);
    void newEntry(int kind);
    // Adds (new entry) or modifies the entry on the appliance; false after a failure, which
    // is shown.
    bool saveEntry(IFaxUser::USER_DATA entry);
    bool deleteEntry();
    IFaxUser::USER_DATA* findEntry(int id) const;

    std::vector<IFaxUser::USER_DATA*> getUnits() const;
    std::vector<IFaxUser::USER_DATA*> getRoles() const;
    // The current entry's unit first, then that unit's departments.
    std::vector<IFaxUser::USER_DATA*> getUnitDepartments() const;
    // The picker over the directory; true when the user confirmed, chosen filled.
    bool selectUsers(std::vector<IFaxUser::USER_DATA*>* chosen,
                     const std::vector<IFaxUser::USER_DATA*>* initial, int flags, CWnd* parent);

    // Item 0 (create) or 1 (save) of the action labels; empty when there are fewer.
    std::string getActionLabel(int index) const;
    bool canAdminister() const;
    bool hasUnitScope() const;
    bool isNewServer() const;
    // Whether the appliance keeps its users itself (the forms' save button is shown).
    bool hasLocalUsers() const;

    void search(const std::string& text);
    const std::string& searchText() const { return m_searchText; }

    const EditState& getEditState() const { return m_state; }
    const IFaxUser::SELECT_PARAM& viewParam() const { return m_param; }
    int ownDepartment() const { return m_ownDepartment; }
    userrules::CommandFacts commandFacts() const;

    // Commands with their questions and file choosers.
    void importUsers();
    void exportUsers();

private:
    IFaxConnectConfig* account() const;
    IFaxUser* users() const;
    void dropNewEntry();
    bool adminRight(int flags) const;

    IFaxFolder* m_folder = nullptr;
    IFaxUser::SELECT_PARAM m_param{nullptr};
    std::vector<IFaxUser::USER_DATA*> m_chosen;
    int m_ownDepartment = 0;
    EditState m_state;
    int m_currentId = -1;  // id of the borrowed current entry, found again after a reload
    std::unique_ptr<IFaxUser::USER_DATA> m_newEntry;
    std::vector<std::string> m_actionLabels;
    std::string m_searchText;
};
