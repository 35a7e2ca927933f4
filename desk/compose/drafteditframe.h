#pragma once
// The fax draft editor: a window per open draft, with the list of attached files on top and the
// rich-text editor below, which also prints and sends the draft. UI thread.

#include <QColor>
#include <QDialog>
#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <functional>
#include <memory>
#include <optional>

#include "desk/compose/draftundosteps.h"
#include "desk/framework/docview.h"

class CDraftEditDoc;
class CDraftSender;
class IFaxFile;
class QComboBox;
class QFontComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
class QTextDocument;
class QTextEdit;
class QToolButton;
struct DraftPrintRoad;

// The attached files, the last one on top.
class CDraftAttachView : public CView {
    Q_OBJECT
public:
    explicit CDraftAttachView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int hint, const HintObject& object) override;

    // Inserts each path at the top in the given order; a file no program prints is inserted
    // only when the user answers yes to message 2259. The document takes the list's order.
    void insertAttachments(const QStringList& paths);
    // Deletes the selected lines; the document keeps the rest in the list's order.
    void deleteSelected();
    QListWidget* list() const { return m_list; }

    // Whether a program prints the file; tests replace it.
    static std::function<bool(const QString& path)>& printProgramCheck();

private:
    CDraftEditDoc* draft() const;
    void reload();
    void storeOrder();
    void chooseAttachments();

    QListWidget* m_list;
    QPushButton* m_insert;
    QPushButton* m_delete;
};

class CDraftEditView : public CView {
    Q_OBJECT
public:
    explicit CDraftEditView(QWidget* parent = nullptr);
    ~CDraftEditView() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int hint, const HintObject& object) override;

    QTextEdit* editor() const { return m_edit; }
    // Shows a text of its own from now on (the document's is about to go).
    void releaseText();
    // Sends the draft through the road (the client's print road when none is given).
    void send();
    bool isSending() const { return m_sender != nullptr; }
    static std::function<DraftPrintRoad()>& printRoadFactory();

    // The toolbar's boxes and colour button act through these.
    void applyFace(const QString& face);
    void applyPointSize(double points);
    // The remembered colour applied to the selection; none chosen: the automatic colour.
    void applyRememberedColor();
    // Remembers the colour and applies it; an invalid colour is the automatic one.
    void chooseColor(const QColor& color);
    std::optional<QColor> rememberedColor() const { return m_color; }
    // Prints the text to the queue, margins of half an inch, no dialog. False when the queue
    // cannot be had (message 2237 shown).
    bool printBody(const std::string& queue);
    // The page of the printed text: paper and margins (half an inch at first), changed by page
    // setup.
    const QPageLayout& pageLayout() const { return m_pageLayout; }
    // The steps the undo button's list shows.
    const DraftUndoSteps& undoSteps() const { return m_steps; }
    // Undoes the newest lines of that list.
    void undoLines(int count);

signals:
    void formatChanged();

private:
    CDraftEditDoc* draft() const;
    void resetNewDraft();
    void mergeFormat(const QTextCharFormat& format);
    void registerCommands();
    void showContextMenu(const QPoint& at);
    void pageSetup();
    // The modeless find (or find and replace) dialog.
    void showSearch(bool replacing);
    // Follows the undo stack of the editor's current document.
    void watchDocument();

    QTextEdit* m_edit;
    QTextBlockFormat m_paragraph;   // read at creation, for new drafts
    std::optional<QColor> m_color;  // none chosen yet
    std::unique_ptr<CDraftSender> m_sender;
    QString m_lastFind;
    QPageLayout m_pageLayout;
    QPointer<QDialog> m_search;
    DraftUndoSteps m_steps;
    QPointer<QTextDocument> m_watched;
};

class CDraftEditFrame : public CFrameWnd {
    Q_OBJECT
public:
    CDraftEditFrame();
    ~CDraftEditFrame() override;

    CDraftAttachView* attachView() const { return m_attach; }
    CDraftEditView* editView() const { return m_edit; }
    void updateCommandUI() override;

protected:
    bool OnCreate() override;
    bool OnCreateClient(CCreateContext& context) override;
    QWidget* createBarControl(unsigned id, QWidget* container) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QToolButton* makeUndoButton(QWidget* container);

    QSplitter* m_splitter = nullptr;
    CDraftAttachView* m_attach = nullptr;
    CDraftEditView* m_edit = nullptr;
    QFontComboBox* m_faceBox = nullptr;
    QComboBox* m_sizeBox = nullptr;
    QToolButton* m_colorButton = nullptr;
    QToolButton* m_undoButton = nullptr;
    bool m_closeAsked = false;
};

// The template of the draft editor (resource 2117).
std::unique_ptr<CDocTemplate> makeDraftTemplate();
// A new editor window from the template: for the stored draft and its local file, or a new
// draft when record is null. The new document, or null.
CDraftEditDoc* OpenDraftEditor(CDocTemplate* draftTemplate, IFaxFile* record,
                               const QString& localPath);
// Fills the draft editor's entries of the window links; draftTemplate gives the application's
// template.
void LinkDraftEditor(std::function<CDocTemplate*()> draftTemplate);
