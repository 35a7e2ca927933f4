#pragma once
// The archive browser: one window per archive file. The list at the top shows the records of
// the archive folder chosen with the Folder bar (received faxes first), the thumbnails and the
// page view below show the selected fax, and a double click opens it in a fax editor without
// Save. The archive is read through FaxLedger. User-interface thread.

#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "desk/lists/customreportview.h"
#include "desk/viewer/fax/ledgerrows.h"
#include "desk/viewer/views/tiffframe.h"

class CDocTemplate;
class CFaxFileDocument;
class CWorkTask;
class IFaxFile;
class IFaxFolder;
class QSplitter;

class CFaxLedgerDocument : public CDocument {
public:
    CFaxLedgerDocument();
    // Unbinds the list, then deletes the archive's root (and the files taken out of it).
    ~CFaxLedgerDocument() override;

    // Opens the archive and shows its received faxes; an archive that cannot be read shows
    // the last error and leaves the browser empty.
    void openLedger(const std::string& path);
    // Shows the folder of that type (23 to 26); every type empties the page panes.
    void selectFolder(int folderType);
    // The record's pages in the page panes, once taken out of the archive beside the UI
    // thread; a record whose file cannot be fetched shows nothing new.
    void showFax(IFaxFile* record);
    // The record in a fax editor without stepping and without Save, once its pages are taken
    // out. The list's rows stay while it waits: another folder chosen drops the opening.
    void openFaxInEditor(IFaxFile* record);

    CFaxFileDocument* getFileDocument() const { return m_fileDocument.get(); }
    // The page document, shared with the frame whose page panes show it: it goes after the
    // last of them.
    std::shared_ptr<CFaxFileDocument> shareFileDocument() const { return m_fileDocument; }
    IFaxFolder* root() const { return m_root.get(); }

private:
    // Ends the page files being taken out; their results are dropped.
    void stopFetching();

    std::unique_ptr<IFaxFolder> m_root;
    std::shared_ptr<CFaxFileDocument> m_fileDocument;
    // Page files taken out for the page panes and for an editor; they use the root.
    std::unique_ptr<CWorkTask> m_showing;
    std::unique_ptr<CWorkTask> m_opening;
};

class CFaxLedgerFrame : public CTIFFFrame {
    Q_OBJECT
public:
    static constexpr int kFeatures = 12;

    explicit CFaxLedgerFrame(QWidget* parent = nullptr);
    // The page panes go first, then their document.
    ~CFaxLedgerFrame() override;

    void setFolderType(int folderType) { m_folderType = folderType; }
    int folderType() const { return m_folderType; }
    // The rows for the folder type last filled into the list.
    void layoutRows();
    QSplitter* rows() const { return m_rows; }
    class CFaxLedgerReportView* reportView() const {
        return m_reportView;
    }

    // The list's commands (the Folder bar), then the rest as the page view's: the View bar
    // and the page field follow the fax shown below the list.
    bool OnCmdMsg(unsigned id, CCmdUI* ui) override;

protected:
    bool OnCreateClient(CCreateContext& context) override;
    void resizeEvent(QResizeEvent* event) override;
    // The page document's save question, then the browser document closes with the window.
    void closeEvent(QCloseEvent* event) override;

private:
    QSplitter* m_rows = nullptr;
    class CFaxLedgerReportView* m_reportView = nullptr;
    std::shared_ptr<CFaxFileDocument> m_pageDocument;
    CLedgerRowLayout m_layout;
    int m_folderType = 23;
    int m_sizeCount = 0;
};

class CFaxLedgerReportView : public CFaxCustomReportView {
    Q_OBJECT
public:
    explicit CFaxLedgerReportView(QWidget* parent = nullptr);

    // Hint 7 with a folder of an archive binds the list to it.
    void OnUpdate(CView* sender, int hint, const HintObject& object) override;

protected:
    void fillRecords() override;
    void addColumns() override;

private:
    CFaxLedgerDocument* ledger() const;
    bool showsLog() const;
    void onSelectionChanged();
    void onDoubleClicked(const QModelIndex& index);
};

// The browser's template (menu 2116): a browser document in a browser frame.
std::unique_ptr<CDocTemplate> MakeArchiveBrowserTemplate();
// A new browser window on the archive file.
void OpenArchiveBrowser(CDocTemplate* browserTemplate, const std::string& path);
// Fills the archive browser's entries of the window links.
void LinkArchiveBrowser(std::function<CDocTemplate*()> browserTemplate);
