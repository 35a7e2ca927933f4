#pragma once
// The user administration window: the frame with its command bars and a splitter holding the
// directory tree and the form of the current entry, the tree view, the user picker, and the
// links that let the main document open the window and the libraries pick users.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "desk/addressbook/users/userouter.h"
#include "desk/framework/docview.h"
#include "ifaxuser.h"

class CUserDoc;
class CUserTreeCtrl;
class QLineEdit;
class QSplitter;

class CUserTreeView : public CView {
    Q_OBJECT
public:
    explicit CUserTreeView(QWidget* parent = nullptr);
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int hint, const HintObject& object) override;
    CUserTreeCtrl* tree() const { return m_tree; }

private:
    CUserDoc* doc() const;
    void selectionChanged();
    void contextMenu(const QPoint& at);

    CUserTreeCtrl* m_tree;
};

class CUserFrame : public CFrameWnd {
    Q_OBJECT
public:
    CUserFrame();
    // Replaces the right pane with the form of that entry kind.
    void showForm(int kind);
    CView* formView() const { return m_form; }
    CUserTreeView* treeView() const { return m_treeView; }
    QLineEdit* searchBox() const { return m_search; }

protected:
    bool OnCreate() override;
    bool OnCreateClient(CCreateContext& context) override;
    QWidget* createBarControl(unsigned id, QWidget* container) override;

private:
    QSplitter* m_splitter = nullptr;
    CUserTreeView* m_treeView = nullptr;
    CView* m_form = nullptr;
    QLineEdit* m_search = nullptr;
};

class CUserSelectDlg {
public:
    // The parameter is borrowed; OK closes the dialog only when something is chosen.
    CUserSelectDlg(IFaxUser::SELECT_PARAM* param, QWidget* parent);
    ~CUserSelectDlg();
    // IDOK with the parameter's chosen list filled, or IDCANCEL.
    int DoModal();
    // The dialog while DoModal runs (for tests); null otherwise.
    static QDialog* activeDialog();

private:
    IFaxUser::SELECT_PARAM* m_param;
    QWidget* m_parent;
};

// The administration template: document CUserDoc, frame CUserFrame, view CUserTreeView. It
// also keeps the outside user window, made the first time one is asked for and closed with the
// template at the client's shut-down, while the server nodes still exist.
class CUserAdminTemplate : public CDocTemplate {
public:
    CUserAdminTemplate();
    ~CUserAdminTemplate() override;
    std::unique_ptr<CUserOuterOne> outer;
};
std::unique_ptr<CDocTemplate> makeUserAdminTemplate();
// Opens the administration of server as string 1426 chooses: 0 this window on the template,
// reusing its document; 1 the outside user window (module from modulePath); anything else
// nothing.
void openUserAdmin(CDocTemplate* adminTemplate, IFaxFolder* server);
void openUserAdmin(CDocTemplate* adminTemplate, IFaxFolder* server, int choice,
                   const std::string& modulePath = CUserOuterOne::modulePath());
// Fills the window links of the administration and the picker; adminTemplate gives the
// application's template.
void LinkUserAdmin(std::function<CDocTemplate*()> adminTemplate);
