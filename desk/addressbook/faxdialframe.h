#pragma once
// The address-book window: the frame with its command bars, the owner combo, the search bar and
// the field chooser; the report view over the document's book; the narrow contacts pane of the
// main window over the personal book; the template and the links through which the main
// document opens them.

#include <QComboBox>
#include <QPointer>

#include <functional>
#include <memory>

#include "desk/addressbook/faxdialdoc.h"
#include "desk/addressbook/faxdiallist.h"

class QComboBox;
class QDockWidget;
class QLineEdit;
class QPrinter;

class CFaxDialView : public CDialListView {
    Q_OBJECT
public:
    explicit CFaxDialView(QWidget* parent = nullptr);
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int hint, const HintObject& object) override;
    // Prints the rows as the list shows them.
    void print(QPrinter* printer);

protected:
    CFaxDialDoc* doc() const;
    // The book whose items the view shows and edits.
    virtual CFaxDialDoc* bookDoc() const { return doc(); }
    void showContextMenu(const QModelIndex& row, const QPoint& globalPoint) override;
    void focusInEvent(QFocusEvent* event) override;
    // The items of the selected rows, each once, in display order.
    std::vector<IFaxDialData*> selectedItems() const;
    void editSelected();
    void resetCategory();
    void fillFromDoc();
};

// The contacts pane of the main window: names of the personal book.
class CClientFaxDialView : public CFaxDialView, public IFaxDialStatusListen {
    Q_OBJECT
public:
    explicit CClientFaxDialView(QWidget* parent = nullptr);
    ~CClientFaxDialView() override;
    void OnInitialUpdate() override;
    void onChanged(int code, std::vector<IFaxDialData*> items) override;

protected:
    CFaxDialDoc* bookDoc() const override { return shellLocalAddressBook(); }
};

class CFaxDialFrame : public CFrameWnd {
    Q_OBJECT
public:
    CFaxDialFrame();
    QComboBox* ownerCombo() const { return m_owner; }
    void setOwnerComboFilled() { m_ownerFilled = true; }
    QDockWidget* searchBar() const { return m_search; }
    QLineEdit* searchEdit() const;
    QDockWidget* fieldChooser() const { return m_fields; }

    // The profile section and entry of the bars' layout, put back at creation and kept at close.
    static constexpr const char* kProfileSection = "AddressBook";
    static constexpr const char* kBarsEntry = "CommandBars";

protected:
    bool OnCreate() override;
    void closeEvent(QCloseEvent* event) override;
    QWidget* createBarControl(unsigned id, QWidget* container) override;

private:
    QPointer<QComboBox> m_owner;
    bool m_ownerFilled = false;
    QDockWidget* m_search = nullptr;
    QDockWidget* m_fields = nullptr;
};

// The template of both address-book documents (menu 2119).
std::unique_ptr<CDocTemplate> makeAddressBookTemplate();

// The main document's operations on the books.
CFaxDialDoc* getLocalAddressBook();
CFaxDialDoc* getServerAddressBook();
void showLocalAddressBook();
void showServerAddressBook(IFaxFolder* server);
int editLocalAddressBookItem(IFaxDialData* item, CWnd* parent);
int copyToLocalAddressBook(IFaxDialData* item, const std::string& category);
// The senders of the records into the personal book; asks whether to add quietly when there are
// several.
void addSendersToBook(const std::vector<IFaxFile*>& records);
// The picker over the personal book as the send sheet's recipients.
bool pickRecipients(QWidget* parent, std::vector<BookRecipient>* picked);

// Fills the window links of the address books; the two templates are the application's.
void LinkAddressBook(std::function<CDocTemplate*()> localTemplate,
                     std::function<CDocTemplate*()> serverTemplate);
