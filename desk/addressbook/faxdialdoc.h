#pragma once
// The document behind every address-book window: bound to the personal book (kind 0), the
// common book of an appliance (kind 1, fetched before it is read and offered for upload when
// changed) or an appliance's shared contacts (kind 2). It keeps the book's lists for its views,
// runs the contact and group sheets, the recipient picker and the import wizard, and applies
// every change through the book. UI thread.

#include <string>
#include <vector>

#include "desk/framework/docview.h"
#include "ifaxdiallogic.h"
#include "ifaxfile.h"

class IFaxFolder;
class QComboBox;

// The items of a change, handed to the views with hints 1000 to 1003.
class CDialItemsHint : public CObject {
public:
    explicit CDialItemsHint(std::vector<IFaxDialData*> list) : items(std::move(list)) {}
    std::vector<IFaxDialData*> items;
};

class CFaxDialDoc : public CDocument, public IFaxDialStatusListen {
public:
    enum { KIND_PERSONAL = 0, KIND_COMMON = 1, KIND_SERVER = 2 };
    enum { HINT_ADDED = 1000, HINT_DELETED = 1001, HINT_MODIFIED = 1002, HINT_RELOADED = 1003 };

    CFaxDialDoc();
    // Saves a changed personal book; offers a changed common book for upload.
    ~CFaxDialDoc() override;

    // Binds the document to a book; noListen registers no listener.
    void openBook(int kind, IFaxFolder* folder, int noListen);
    // Fetches the lists when there are none; true when the all-items list is there.
    bool loadLists();
    // The lists fetched again: a server's read from the appliance, a book's taken anew from it.
    std::vector<IFaxDialData*>* reloadLists();
    std::vector<IFaxDialData*>* getAllItems() const { return m_all; }
    IFaxDialLogic* getDialLogic() const { return m_book; }
    int getBookKind() const { return m_kind; }
    IFaxFolder* getBookFolder() const { return m_folder; }
    IFaxFolder* getOwnerServer() const { return m_ownerServer; }
    void loadServerItems(int reload, int ownerId);
    void setOwnerId(int id) { m_ownerId = id; }
    int getOwnerId() const { return m_ownerId; }
    void setModified(int changed) { m_changed = changed; }
    int isModified() const { return m_changed; }
    // Fills the owner combo with the owners found in the server's directory, the logged-on
    // user selected; false after a failed lookup (shown).
    bool fillOwnerCombo(IFaxFolder* server, QComboBox* combo);
    void setServerBook(IFaxFolder* server, const std::vector<int>& ownerIds);
    const std::vector<int>& getOwnerIds() const { return m_ownerIds; }

    // Each returns 1 when the book took the change, else 0.
    int newItem(int kind, const std::string& preset);
    int newGroup(const std::string& category);
    int newContact(const IFaxFile::PHONE_DATA* preset, const std::string& category, int noDialog);
    int editItem(IFaxDialData* item, CWnd* parent);
    int deleteItems(std::vector<IFaxDialData*>* items);
    int copyItemToBook(IFaxDialData* item, const std::string& category);

    // The picker over this document's book; true when closed with OK (result then filled).
    bool selectRecipients(std::vector<IFaxDialData*>* result, IFaxFolder* preselectServer,
                          bool allowBookChoice, bool contactsOnly, CWnd* parent);
    // The book of the items the last picker returned (it may have changed the book).
    IFaxDialLogic* pickedBook() const { return m_pickedBook; }
    bool runImportWizard();
    int exportData();
    int importBookFile();
    int exportBookFile();

    void onChanged(int code, std::vector<IFaxDialData*> items) override;

    // The window the document's sheets are shown over: the first view's, else the main window.
    QWidget* dialogParent(CWnd* parent) const;

private:
    int editGroup(IFaxDialData* item, CWnd* parent);
    int editContact(IFaxDialData* item, CWnd* parent);
    void resetKind() {
        if (m_kind > KIND_SERVER)
            m_kind = KIND_PERSONAL;
    }
    IFaxDialLogic* libraryBook(int reload) const;
    // The logged-on user of the server's account in its directory; false after a failed
    // lookup (shown).
    bool loggedOnUser(IFaxFolder* server, int* id) const;

    int m_changed = 0;
    std::vector<IFaxDialData*>* m_all = nullptr;
    std::vector<IFaxDialGroupData*>* m_groups = nullptr;
    std::vector<IFaxDialPersonalData*>* m_contacts = nullptr;
    int m_kind = KIND_PERSONAL;
    IFaxFolder* m_folder = nullptr;
    IFaxFolder* m_ownerServer = nullptr;
    std::vector<int> m_ownerIds;
    IFaxDialLogic* m_book = nullptr;
    IFaxDialLogic* m_pickedBook = nullptr;
    int m_ownerId = 0;
};

// The client shell's two address-book documents (the local one bound to the personal book on
// every call, the server one as last bound); null when the program linked none.
CFaxDialDoc* shellLocalAddressBook();
CFaxDialDoc* shellServerAddressBook();
// The contacts pane of the main window, told of every change of the personal book that a
// document hears (borrowed; null removes it).
void setPersonalBookPaneListener(IFaxDialStatusListen* listener);
