#pragma once
// FaxDesk's document/view layer on Qt Widgets: templates make documents and their frames, a
// document tells its views what changed, frames hold views and route commands by resource id
// (active view, its document, the frame, the application). Documents belong to their template,
// views to their frame's widget tree; a document goes when its last frame closes.

#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "desk/framework/cmdtarget.h"
#include "desk/framework/menudata.h"
#include "framework.h"

class IFaxFile;
class IFaxFolder;
class QAction;
class QMenu;
class QToolBar;

// The window handle the libraries pass through IFaxShell: a widget of the client.
class CWnd {
public:
    virtual ~CWnd() = default;
    virtual QWidget* widget() = 0;
};

// The object that comes with a view update hint (borrowed for the call), or a number such as
// the index of a page.
using HintObject = std::variant<std::monostate, IFaxFolder*, IFaxFile*, CObject*, int>;

class CDocTemplate;
class CDocument;
class CFrameWnd;
class CView;
class IViewFrame;

struct CCreateContext {
    CDocument* document = nullptr;
    CDocTemplate* docTemplate = nullptr;
    std::function<CView*()> newView;  // the first view of a new frame; may be empty
};

class CDocument : public CCmdTarget {
public:
    CDocument() = default;
    ~CDocument() override;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    CDocTemplate* GetDocTemplate() const { return m_template; }
    const std::vector<CView*>& GetViews() const { return m_views; }
    // Every view but the sender gets the hint. UI thread.
    void UpdateAllViews(CView* sender, int hint, const HintObject& object = {});
    // Closes the document's frames and deletes the document.
    virtual void OnCloseDocument();
    virtual bool OnNewDocument() { return true; }

    std::string m_title;

private:
    friend class CDocTemplate;
    friend class CView;
    class IViewFrame;
    CDocTemplate* m_template = nullptr;
    std::vector<CView*> m_views;
    bool m_closing = false;
};

class CView : public QWidget, public CWnd, public CCmdTarget {
    Q_OBJECT
public:
    explicit CView(QWidget* parent = nullptr);
    ~CView() override;

    CDocument* GetDocument() const { return m_document; }
    void attachDocument(CDocument* document);
    CFrameWnd* GetParentFrame() const;
    // What the frame the view sits in offers its views; null when it offers nothing.
    IViewFrame* viewFrame() const;
    QWidget* widget() override { return this; }

    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, {}); }
    virtual void OnUpdate(CView* sender, int hint, const HintObject& object);
    // The view's own table, then its document's.
    bool OnCmdMsg(unsigned id, CCmdUI* ui) override;

private:
    friend class CDocument;
    CDocument* m_document = nullptr;
};

class CFrameWnd : public QMainWindow, public CWnd, public CCmdTarget {
    Q_OBJECT
public:
    explicit CFrameWnd(unsigned resourceId, QWidget* parent = nullptr);
    ~CFrameWnd() override;

    unsigned resourceId() const { return m_resourceId; }
    QWidget* widget() override { return this; }
    // Builds the frame: OnCreate, then the client area from the context. False makes the
    // template drop the frame.
    bool LoadFrame(CCreateContext& context);
    CView* GetActiveView() const { return m_activeView; }
    void SetActiveView(CView* view) { m_activeView = view; }
    CDocument* GetActiveDocument() const;
    // What this frame offers the views it holds; null by default.
    virtual IViewFrame* viewFrame() { return nullptr; }

    // The active view (and its document), the frame itself, then the application.
    bool OnCmdMsg(unsigned id, CCmdUI* ui) override;
    // Runs a command as if its menu item had been chosen.
    void executeCommand(unsigned id);
    // The update pass over every command this frame shows. Runs when a menu opens and when
    // the client is idle.
    virtual void updateCommandUI();
    // The action of a command id, made on first use with the icon of that id.
    QAction* commandAction(unsigned id, const QString& text = {});
    // Menus and toolbars from OrvexRes.
    void buildMenuBar(unsigned menuId);
    QMenu* buildMenu(unsigned menuId, QWidget* parent);
    QToolBar* addToolBarResource(unsigned toolbarId, const QString& objectName,
                                 bool textBelowIcons);

protected:
    virtual bool OnCreate() { return true; }
    // Default: the context's view as the central widget.
    virtual bool OnCreateClient(CCreateContext& context);
    void closeEvent(QCloseEvent* event) override;
    // Fills a menu from resource entries (popups nested).
    void fillMenu(QMenu* menu, const std::vector<MenuEntry>& entries);
    // An item the frame shows in its own way (a logo, a list that grows); true when it did.
    // menu is null for an item of the menu bar itself.
    virtual bool addSpecialItem(QMenu* menu, const MenuEntry& entry) {
        (void)menu;
        (void)entry;
        return false;
    }
    // A control of the frame's own at an id's place in a toolbar or a menu (container), in
    // place of the command's button or item; null keeps the usual one. The command's action
    // exists by then, so the update pass still reaches the id. A QMenu made for a menu becomes
    // its submenu, titled with the item's text when it has no title of its own.
    virtual QWidget* createBarControl(unsigned id, QWidget* container) {
        (void)id;
        (void)container;
        return nullptr;
    }

private:
    unsigned m_resourceId;
    QPointer<CView> m_activeView;
    std::map<unsigned, QAction*> m_actions;
    QTimer* m_idleTimer = nullptr;
};

class CDocTemplate {
public:
    enum Kind { SINGLE, MULTIPLE };
    using DocumentFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<CFrameWnd*()>;
    using ViewFactory = std::function<CView*()>;

    CDocTemplate(unsigned resourceId, Kind kind, DocumentFactory document, FrameFactory frame,
                 ViewFactory view);
    // Closes every document.
    virtual ~CDocTemplate();
    CDocTemplate(const CDocTemplate&) = delete;
    CDocTemplate& operator=(const CDocTemplate&) = delete;

    unsigned resourceId() const { return m_resourceId; }
    Kind kind() const { return m_kind; }
    const std::vector<CDocument*>& GetDocuments() const { return m_documents; }

    // A new document in a new frame (a single template closes its old document first); null
    // when either cannot be made.
    CDocument* OpenDocumentFile(bool makeVisible = true);
    CDocument* CreateNewDocument();
    CFrameWnd* CreateNewFrame(CDocument* document);
    void InitialUpdateFrame(CFrameWnd* frame, CDocument* document, bool makeVisible = true);
    // Closes all documents (their frames first).
    void CloseAllDocuments(bool endSession);

private:
    friend class CDocument;
    unsigned m_resourceId;
    Kind m_kind;
    DocumentFactory m_makeDocument;
    FrameFactory m_makeFrame;
    ViewFactory m_makeView;
    std::vector<CDocument*> m_documents;
};

// The application's part of command routing: the last target every frame asks.
class CWinAppTarget : public CCmdTarget {
public:
    CWinAppTarget();
    ~CWinAppTarget() override;
    static CWinAppTarget* instance();
    // The main window, once made.
    CFrameWnd* m_pMainWnd = nullptr;
};
