#pragma once
// The send sheet: one fax job composed and submitted. Attachments are printed to the fax
// printer, the printed pages come back through the main frame and are merged into one fax TIFF
// that becomes the job's only attachment; the job then goes to the chosen server.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desk/compose/faxsheetpage.h"
#include "desk/compose/sendpagelist.h"
#include "desk/controls/scanning.h"
#include "desk/framework/windowlinks.h"
#include "desk/libraries/localsavedata.h"
#include "ifaxflowfiledata.h"

class CFaxSendOptionBase;
class CFaxSendSheet;
class CSaneSource;
class CWorkTask;
class IFaxConnectConfig;
class IFaxFile;
class IFaxFolder;
class IFaxSendFileData;
class QCheckBox;
class QPushButton;
class QTabWidget;
class QToolButton;

// One send job being composed: the send record and its forwarding destination (both owned),
// the job data, the chosen server and the servers whose accounts may send (right 30 or 50).
class CFaxSendContext {
public:
    enum { MODE_FAX = 1, MODE_FLOW = 2 };
    enum Ownership { OwnsRecord, BorrowsRecord };
    // Takes record (unless borrowed) and flowDest (a new empty destination when null). Writes
    // the client's dial and try limits into the job data and collects the servers.
    CFaxSendContext(IFaxFile* record, IFaxFlowFileData::DEST_DATA* flowDest, IFaxFolder* server,
                    Ownership ownership = OwnsRecord);
    ~CFaxSendContext();
    CFaxSendContext(const CFaxSendContext&) = delete;
    CFaxSendContext& operator=(const CFaxSendContext&) = delete;

    const std::vector<IFaxFolder*>& getSendServers() const { return m_servers; }
    IFaxFolder* getServer() const { return m_server; }
    // Makes entry index of the server list the chosen server; out of range changes nothing.
    void selectServer(int index);
    IFaxFile* record() const { return m_record.get(); }
    IFaxSendFileData* getSendData() const { return m_data; }
    IFaxFlowFileData::DEST_DATA* flowDest() const { return m_flowDest.get(); }
    // The chosen server's account; null without one.
    IFaxConnectConfig* getConnectConfig() const;
    bool hasRight(int right) const;
    bool hasSecureFax() const;
    bool isCoverEnabled() const { return false; }
    // The job's attachments are not on a server yet.
    bool isNewJob() const;
    void setSendMode(int mode) { m_sendMode = mode; }
    int getSendMode() const { return m_sendMode; }
    // The attachments converted to fax pages; false after showing the last error.
    bool convertAttachments();
    // The attachment list's document in the modal stamp viewer, after converting.
    bool openStampEditor();
    // Gives the record back (a context that may not send keeps nothing).
    IFaxFile* releaseRecord() { return m_record.release(); }

    int saveAsDefault = 0;

private:
    void collectSendServers();

    std::unique_ptr<IFaxFile> m_record;
    bool m_borrowed;
    std::unique_ptr<IFaxFlowFileData::DEST_DATA> m_flowDest;
    IFaxSendFileData* m_data;
    IFaxFolder* m_server;
    std::vector<IFaxFolder*> m_servers;
    int m_sendMode = MODE_FAX;
};

// A page of the send sheet. Its form is built when its tab is first opened; only a built page
// is applied before sending or saving.
class CSendSheetPage : public CSheetPage {
    Q_OBJECT
public:
    using CSheetPage::CSheetPage;
    // False stops the action; the page has shown its own message.
    virtual bool applyPage() { return true; }
    // The preview page shows the merged fax at path.
    virtual void loadPreview(const QString& path) { static_cast<void>(path); }
};

// Makers of the pages other rooms build: the advanced, forwarding and preview pages.
struct SendSheetPageMakers {
    std::function<CSendSheetPage*(CFaxSendSheet& sheet)> advanced;
    std::function<CSendSheetPage*(CFaxSendSheet& sheet)> flow;
    std::function<CSendSheetPage*(CFaxSendSheet& sheet)> preview;
};
SendSheetPageMakers& sendSheetPageMakers();

class CFaxSendSheet : public QDialog, public ISendSheet, public IScanTWain {
    Q_OBJECT
public:
    enum Action {
        ACTION_SEND = 1,
        ACTION_SAVE = 2,
        ACTION_STAMP = 3,
        ACTION_MAIL = 4,
        ACTION_PREVIEW = 5,
        ACTION_CLEAR = 6,
        ACTION_SCAN = 7,
        ACTION_NONE = 8,
    };
    // Owns the context.
    CFaxSendSheet(CFaxSendContext* context, QWidget* parent);
    ~CFaxSendSheet() override;

    // ISendSheet
    QWidget* widget() override { return this; }
    void addAttachment(const QString& file) override;
    void addPageFile(const QString& file) override;
    // Fills a fresh sheet from a stored draft; a later save rewrites that draft's record.
    void loadDraft(IFaxFile* record, const QString& file) override;
    void setDraftRecord(IFaxFile* record) override { m_draftRecord = record; }
    IFaxFile* draftRecord() const override { return m_draftRecord; }

    CFaxSendContext* context() const { return m_context.get(); }
    CSendPageList& pages() { return m_pages; }
    const QStringList& pageFiles() const { return m_pages.pageFiles(); }
    const QStringList& attachments() const { return m_pages.names(); }
    const QString& draftFile() const { return m_draftFile; }
    const QString& mergedFile() const { return m_mergedFile; }
    const QString& getPreviewFile() const { return m_previewFile; }
    int pendingAction() const { return m_pendingAction; }
    CFaxSendOptionBase* recipientsPage() const { return m_base; }
    CSendSheetPage* flowPage() const { return m_flow; }
    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* okButton() const { return m_ok; }
    QCheckBox* flowCheck() const { return m_flowCheck; }
    LOCAL_SAVE_DATA& saveBack() { return m_saveBack; }

    void runAction(int action);
    // The stamp guard: asks before a stamped sheet's pages change; false when the user declines.
    bool confirmDropStamp();
    void setModified(bool modified);
    bool isModified() const { return m_modified; }
    bool isStamped() const;
    void setStamped(bool stamped);
    void requestStamp();
    void requestPreview();
    void updateFlowCheck(bool sendRight, bool flowRight);
    void showFlowPage(bool show);
    // The attachment list changed: the recipients page shows it again.
    void attachmentsChanged();
    // The command buttons of the sheet (OK, Cancel, save, preview, mail).
    void onSendFax();
    void onCancelSend();
    void onMail();

    // IScanTWain
    bool selectSource() override;
    bool acquire() override;

signals:
    // The sheet has sent or was cancelled.
    void sheetDone();
    // A printing pass handed its last file to the printer.
    void printingStarted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool isAllPrinted() const { return m_pages.allReady(); }
    // The action now when every page is ready, else once the printing pass brings them.
    void request(int action);
    bool printAttachments();
    void printNext();
    // Goes on with then(true) once the merged fax is up to date (merged beside the UI thread
    // when it is missing or stale), with then(false) when the merge failed. A request while a
    // merge is under way is dropped.
    void withMerged(std::function<void(bool merged)> then);
    bool attachMerged();
    void sendFax();
    void submit();
    // Writes the draft file, files it in the local store and ends the sheet.
    void saveDraft();
    void stampFax();
    void mailFax();
    void previewFax();
    void scanPages();
    void onScannedImage(const QImage& page, int dpi);
    void addPage(CSendSheetPage* page);
    void deleteTemporaryFiles();
    void finish();

    std::unique_ptr<CFaxSendContext> m_context;
    CSendPageList m_pages;
    QStringList m_printQueue;
    int m_pendingAction = ACTION_NONE;
    QString m_mergedFile;
    QString m_previewFile;
    bool m_modified = false;
    bool m_stamped = false;
    IFaxFile* m_draftRecord = nullptr;
    QString m_draftFile;
    QString m_stampedCopy;
    LOCAL_SAVE_DATA m_saveBack;

    QTabWidget* m_tabs;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QCheckBox* m_flowCheck;
    QToolButton* m_saveButton;
    QToolButton* m_previewButton;
    QToolButton* m_mailButton;
    CFaxSendOptionBase* m_base;
    CSendSheetPage* m_advanced = nullptr;
    CSendSheetPage* m_flow = nullptr;
    CSendSheetPage* m_preview = nullptr;
    QPointer<CSendSheetPage> m_activePage;
    std::unique_ptr<CScanDialog> m_scanDialog;
    std::unique_ptr<CSaneSource> m_source;
    std::unique_ptr<CWorkTask> m_work;
    std::unique_ptr<CWorkTask> m_merge;
    bool m_merging = false;
    bool m_finished = false;
};

// Fills the send sheet's entry of the window links with this sheet.
void LinkSendSheet();
