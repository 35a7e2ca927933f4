#pragma once
// The windows of the later rooms that the main frame and the main document open: the send
// sheet, the address books, the user administration, the wizards, the stamp library. They reach
// them only through this table, which the program (main.cpp) and the tests fill before the main
// document is made; a command whose window is left empty stays disabled.

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ifaxuser.h"

class CDocTemplate;
class CDocument;
class CView;
class IFaxFile;
class IFaxFolder;
class INavigatorView;
class QWidget;

// The send sheet as the main frame drives it. Deleting it closes it.
class ISendSheet {
public:
    virtual ~ISendSheet() = default;
    virtual QWidget* widget() = 0;
    virtual void addAttachment(const QString& file) = 0;
    virtual void addPageFile(const QString& file) = 0;
    virtual void loadDraft(IFaxFile* record, const QString& file) = 0;
    virtual void setDraftRecord(IFaxFile* record) = 0;
    virtual IFaxFile* draftRecord() const = 0;
};

// A recipient picked from an address book: fax number, subaddress (may be empty) and name.
struct BookRecipient {
    std::string number;
    std::string subaddress;
    std::string receiver;
};

struct FaxWindowLinks {
    // A send sheet over parent for the send record and the server asked for. It takes the
    // record; null (the record left with the caller) when the user may send through no server.
    // done runs when the sheet has sent or was cancelled.
    std::function<ISendSheet*(std::unique_ptr<IFaxFile>& record, IFaxFolder* server,
                              QWidget* parent, std::function<void()> done)>
        sendSheet;
    // The main document's windows, each shown over parent.
    std::function<void(QWidget* parent)> localAddressBook;
    std::function<void(QWidget* parent)> newContact;
    std::function<void(QWidget* parent, IFaxFolder* server)> userAdmin;
    // The real template of the user administration, made on first use.
    std::function<std::unique_ptr<CDocTemplate>()> userAdminTemplate;
    // The user picker over the parameter; true when the user confirmed. UI thread.
    std::function<bool(IFaxUser::SELECT_PARAM* param, QWidget* parent)> selectUsers;
    std::function<void(QWidget* parent)> stampLibrary;
    std::function<void(QWidget* parent)> ruleWizard;
    std::function<void(QWidget* parent)> tftpSettings;
    // The backup, upgrade and test wizard for the server node in that mode, with that caption
    // string; modal.
    std::function<void(QWidget* parent, IFaxFolder* server, int mode, unsigned caption)>
        serverMaintenance;
    // The account set-up wizard over parent, run modally; mode not 0 starts on a new account's
    // login. The wizard's modal result (12325 when finished).
    std::function<int(QWidget* parent, int mode)> accountSetup;
    // The property sheet of a fax record, modal; records without one get nothing. The sheet
    // holds the record, so a reload of its list while the sheet is open cannot free it.
    std::function<void(QWidget* parent, std::shared_ptr<IFaxFile> record)> faxProperties;
    // The preferences sheet, modal; true when OK applied its run-mode page (the send/receive
    // timer then follows the new interval).
    std::function<bool(QWidget* parent)> localOptions;
    // A stored fax in a new fax editor window; view (may be null) is the list to step through,
    // canSave lets Save write over the fax.
    std::function<void(INavigatorView* view, IFaxFile* record, const QString& localPath,
                       bool canSave)>
        openFaxFileEditor;
    // A page file in the stamp viewer, run modally over the main window; returns when it closes.
    std::function<void(const QString& path)> openStampFrameModal;

    // The fax draft editor: its template (resource 2117), and a stored draft (record and local
    // file) or, with a null record, a new draft in a new editor window.
    std::function<std::unique_ptr<CDocTemplate>()> draftTemplate;
    std::function<void(IFaxFile* record, const QString& localPath)> openDraftEditor;
    // The page windows of stored faxes: the templates of the preview pane, the fax editor and
    // the scanning window (made once by the application), a new empty scanning window, a fax
    // printed on a named queue without a window, the preview pane's content, and the preview
    // document bound to a record's local file (null record: emptied).
    std::function<std::unique_ptr<CDocTemplate>()> previewTemplate;
    std::function<std::unique_ptr<CDocTemplate>()> faxEditTemplate;
    std::function<std::unique_ptr<CDocTemplate>()> faxScanTemplate;
    std::function<void()> openScanEditor;
    std::function<void(IFaxFile* record, const QString& localPath, const QString& printer)>
        printFaxFile;
    std::function<QWidget*()> previewPane;
    std::function<void(CDocument* preview, IFaxFile* record, const QString& localPath)>
        previewFaxFile;
    // The archive browser: its template (made once by the application) and a new browser
    // window on an archive file.
    std::function<std::unique_ptr<CDocTemplate>()> archiveBrowserTemplate;
    std::function<void(const QString& path)> openArchiveBrowser;
    // The stamp library's real template, made with the other templates.
    std::function<std::unique_ptr<CDocTemplate>()> stampTemplate;
    // Address books: the template of the local and the server book (made at start-up), the
    // server's book, the picker the send sheet's recipients come from (false when not closed
    // with OK), the senders of fax records added to the personal book, the contacts pane.
    std::function<std::unique_ptr<CDocTemplate>()> addressBookTemplate;
    std::function<void(IFaxFolder* server)> openServerAddressBook;
    std::function<bool(QWidget* parent, std::vector<BookRecipient>* picked)> pickRecipients;
    std::function<void(QWidget* parent, const std::vector<IFaxFile*>& records)> addSenders;
    std::function<CView*()> contactsPane;
};

// The process-wide table; filled before the main document is made, read-only afterwards.
FaxWindowLinks& faxWindowLinks();
