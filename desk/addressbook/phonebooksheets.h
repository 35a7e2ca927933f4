#pragma once
// The contact sheet (form 110), the group sheet (form 145) with its member list, and the
// recipient picker (form 150). Names and fields are shown as typed, never as rich text.

#include <QDialog>
#include <QPointer>

#include <string>
#include <vector>

#include "ifaxdiallogic.h"

class CDialListView;
class CFaxDialDoc;
class IFaxFolder;

struct ContactFields {
    std::string name, category, fax, company, phone, email, address, note;
};
struct GroupSheetFields {
    std::string name, category, note;
};

// The sheets run modally; true on OK with the fields (and the members) as edited.
bool runContactSheet(ContactFields& fields, const QString& caption, QWidget* parent);
// doc picks new members (none when null); members stay the book's.
bool runGroupSheet(GroupSheetFields& fields, std::vector<IFaxDialPersonalData*>& members,
                   CFaxDialDoc* doc, const QString& caption, QWidget* parent);

// The dialog of a sheet or the picker while it runs (for tests); null otherwise.
QDialog* activeBookDialog();

class CPhoneBookSelectDlg {
public:
    CPhoneBookSelectDlg(IFaxDialLogic* book, std::vector<IFaxDialData*>* result,
                        IFaxFolder* preselectServer, bool allowBookChoice, bool contactsOnly,
                        QWidget* parent);
    ~CPhoneBookSelectDlg();
    // The list the picker starts on (the caller's document's).
    void setItems(std::vector<IFaxDialData*>* items) { m_items = items; }
    // IDOK with the result filled in the right list's order, or IDCANCEL.
    int DoModal();
    // The book the picked items belong to (after OK).
    IFaxDialLogic* pickedBook() const { return m_pickedBook; }

private:
    void start();
    void fillLeft();
    void move(CDialListView* from, CDialListView* to);
    void bookChosen(int index);
    void ownerChosen(int index);

    IFaxDialLogic* m_book;
    IFaxDialLogic* m_pickedBook = nullptr;
    std::vector<IFaxDialData*>* m_result;
    IFaxFolder* m_preselect;
    bool m_allowBookChoice;
    bool m_contactsOnly;
    QWidget* m_parent;
    std::vector<IFaxDialData*>* m_items = nullptr;
    std::vector<IFaxFolder*> m_servers;
    int m_lastBook = -1;
    QPointer<QDialog> m_dialog;
    CDialListView* m_left = nullptr;
    CDialListView* m_right = nullptr;
};
