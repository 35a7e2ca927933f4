#pragma once
// The main frame's one send sheet: opened for a send record, for a new fax or a draft, handed
// page files and attachments, and let go when it is done.

#include <QString>

#include <functional>
#include <memory>
#include <string>

class IFaxFile;
class IFaxFolder;
class IFaxShell;
class ISendSheet;
class QTimer;
class QWidget;

class CSendSheetHost {
public:
    // The sheets open over parent with the caption title gives.
    CSendSheetHost(QWidget* parent, std::function<QString()> title);
    ~CSendSheetHost();
    CSendSheetHost(const CSendSheetHost&) = delete;
    CSendSheetHost& operator=(const CSendSheetHost&) = delete;

    // The send sheet for a record (IShellFrame::openSendSheet): TRUE, the host has the record
    // (a new sheet keeps it; the open sheet takes its page file and the record goes); FALSE, it
    // stays the caller's.
    int open(IFaxShell* shell, IFaxFile* record, IFaxFolder** server);
    // Begins a new fax in a new sheet (the open one goes), with the stored draft if any.
    void newSheet(IFaxFile* draftRecord, const QString& draftFile);
    // A file for the open sheet, or for a new one.
    void attach(const QString& file);
    // A page file the frame put in the spool folder: it joins the open sheet, or the server link
    // makes a send record for it and asks for a sheet.
    void takePageFile(const std::string& pageFile);
    // The sheet goes (done, or the frame closes).
    void close();
    // The open sheet; null when none.
    ISendSheet* sheet() const { return m_sheet; }
    // A record waits for its servers' log-on before it gets a sheet.
    bool waiting() const { return m_waiting != nullptr; }

private:
    struct Waiting;
    bool shown() const;
    void bringToFront();
    // Shows the new sheet with the record's page file or attachment.
    void present(const QString& pageFile, const QString& attachment);
    // The waiting record once every account's log-on has ended.
    void retryWaiting();

    QWidget* m_parent;
    std::function<QString()> m_title;
    ISendSheet* m_sheet = nullptr;
    std::unique_ptr<Waiting> m_waiting;
    QTimer* m_waitTimer = nullptr;
};
