#pragma once
// The document of the fax draft editor: the rich text, the attached files and, while a send runs,
// the page file printed from each. It reads and writes the ".cox" draft file and files every save
// into the local store's draft folder. UI thread.

#include <QString>
#include <QStringList>

#include <memory>

#include "desk/framework/docview.h"
#include "desk/libraries/localsavedata.h"

class IFaxFile;
class QTextDocument;
class QWidget;

// View hints of the draft editor.
enum DraftHint : int {
    DRAFT_HINT_ATTACHMENTS = 2025,  // the attachment list changed: the list reloads it
    DRAFT_HINT_SEND = 2026,         // the attachment view asks the editing view to send
    DRAFT_HINT_NEW = 2027,          // a new, empty draft: the editing view resets its formats
};

class CDraftEditDoc : public CDocument {
public:
    CDraftEditDoc();
    ~CDraftEditDoc() override;

    // Clears the save-back path and name, names the working file "tmp/<local time>.cox" in the
    // person directory (not written before the first save) and sends DRAFT_HINT_NEW.
    bool OnNewDocument() override;
    // The editors let go of the text first: it goes with the document, their windows later.
    void OnCloseDocument() override;
    // Binds the document to a stored draft: saves go back to the record's folder under its name.
    // Reads the local file; false (the document left empty, the reason in the last error) when it
    // cannot be read.
    bool openFromStore(IFaxFile* record, const QString& localPath);
    // Reads a draft file as the document; false as openFromStore.
    bool OnOpenDocument(const QString& path);
    // Saves to path, else the document's path, else a path the user chooses (empty after
    // Cancel: false). Writes the draft through the safe save and files it into the store's draft
    // folder (the store's answer is not checked). False with the last error shown when it
    // cannot be written; the file then stays as it was.
    bool DoSave(const QString& path, QWidget* parent);
    // The question before the editor closes: true when it may close. Yes saves (a failed save
    // keeps the window open), No closes without saving, Cancel keeps it open and modified.
    bool askSaveOnClose(QWidget* parent);

    QTextDocument* text() const { return m_text.get(); }
    const QStringList& getAttachments() const { return m_attachments; }
    void setAttachments(const QStringList& paths);
    QStringList& getPageFiles() { return m_pageFiles; }

    bool isModified() const;
    void setModified(bool modified);
    const QString& path() const { return m_path; }
    const LOCAL_SAVE_DATA& saveBack() const { return m_saveBack; }

    // The length of one try of a send's waits for the fax printer (one second by default); tests
    // shorten it.
    static void setTryInterval(int milliseconds);
    static int tryInterval();

private:
    void setPath(const QString& path);
    bool nameTaken(const QString& path) const;

    std::unique_ptr<QTextDocument> m_text;
    QStringList m_attachments;
    QStringList m_pageFiles;
    LOCAL_SAVE_DATA m_saveBack;
    QString m_path;
    bool m_modified = false;  // the attachments changed; the text keeps its own flag
};
