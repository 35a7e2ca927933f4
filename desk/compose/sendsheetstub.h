#pragma once
// Stands in for the send sheet until the composition windows are part of the client: a modeless
// window that lists the job's attachments and page files and can only be cancelled. It has the
// operations the main frame uses, so the frame's hand-over of printed jobs, attached files and
// drafts runs as it will with the real sheet.

#include <QDialog>
#include <QStringList>

#include <memory>
#include <vector>

#include "desk/framework/windowlinks.h"

class IFaxConnectConfig;
class IFaxFile;
class IFaxFolder;
class IFaxSendFileData;
class QListWidget;

// One send job being composed: the send record (owned, unless borrowed), its job data and the
// servers the user may send through (their accounts hold right 30 or 50). Making the context
// writes the client's dial and try limits into the job data.
class CFaxSendContext {
public:
    enum Ownership { OwnsRecord, BorrowsRecord };
    CFaxSendContext(IFaxFile* record, IFaxFolder* server, Ownership ownership = OwnsRecord);
    ~CFaxSendContext();
    CFaxSendContext(const CFaxSendContext&) = delete;
    CFaxSendContext& operator=(const CFaxSendContext&) = delete;

    const std::vector<IFaxFolder*>& getSendServers() const { return m_servers; }
    IFaxFolder* getServer() const { return m_server; }
    IFaxFile* record() const { return m_record.get(); }
    IFaxSendFileData* getSendData() const { return m_data; }
    // The chosen server's account; null without one.
    IFaxConnectConfig* getConnectConfig() const;
    // The chosen server offers secure faxes (plug-in bit 1).
    bool hasSecureFax() const;
    // Gives the record back to the caller (a context that may not send keeps nothing).
    IFaxFile* releaseRecord() { return m_record.release(); }

private:
    void collectSendServers();

    std::unique_ptr<IFaxFile> m_record;
    bool m_borrowed;
    IFaxSendFileData* m_data;
    IFaxFolder* m_server;
    std::vector<IFaxFolder*> m_servers;
};

class CFaxSendSheet : public QDialog, public ISendSheet {
    Q_OBJECT
public:
    // Owns the context. Cancelling tells the main window that the sheet is done; the window
    // deletes it.
    CFaxSendSheet(CFaxSendContext* context, QWidget* parent);
    ~CFaxSendSheet() override;

    QWidget* widget() override { return this; }
    void addAttachment(const QString& file) override;
    void addPageFile(const QString& file) override;
    void loadDraft(IFaxFile* record, const QString& file) override;
    void setDraftRecord(IFaxFile* record) override { m_draftRecord = record; }
    IFaxFile* draftRecord() const override { return m_draftRecord; }
    const QStringList& pageFiles() const { return m_pageFiles; }
    const QStringList& attachments() const { return m_attachments; }
    const QString& draftFile() const { return m_draftFile; }

signals:
    void sheetDone();  // a signal done() would hide QDialog::done(int)

private:
    std::unique_ptr<CFaxSendContext> m_context;
    QListWidget* m_list;
    QStringList m_attachments;
    QStringList m_pageFiles;
    IFaxFile* m_draftRecord = nullptr;
    QString m_draftFile;
};

// Fills the send sheet's entry of the window links with this sheet.
void LinkSendSheet();
