#pragma once
// The stamp library's window: menu and toolbar 2121, a status bar, the tree left of the editing
// view, scanning new stamps with SANE, and its layout and bar state kept in the application
// profile. The template makes at most one. User-interface thread.

#include <QImage>

#include <functional>
#include <memory>

#include "desk/controls/scanning.h"
#include "desk/framework/docview.h"

class CStampManageTreeView;
class CStampManageView;
class QSplitter;

class CStampManageFrame : public CFrameWnd, public IScanTWain {
    Q_OBJECT
public:
    // Profile section and values of the window's layout.
    static constexpr const char* kProfileSection = "StampManage";
    static constexpr const char* kLayoutEntry = "NormalLayout";
    static constexpr const char* kBarsEntry = "CommandBars";

    explicit CStampManageFrame(QWidget* parent = nullptr);
    ~CStampManageFrame() override;

    // IScanTWain
    bool selectSource() override;
    bool acquire() override;
    // A scanned picture: with a selected entry it becomes the new stamp (96 dpi across).
    void onScannedImage(const QImage& image, int dpi);

    bool OnCmdMsg(unsigned id, CCmdUI* ui) override;

    CStampManageTreeView* treeView() const { return m_tree; }
    CStampManageView* stampView() const { return m_view; }
    QSplitter* splitter() const { return m_splitter; }
    CScanDialog* scanDialog() const { return m_scanDialog.get(); }
    CSaneSource* scanSource() const { return m_source.get(); }

protected:
    bool OnCreateClient(CCreateContext& context) override;
    // The save question first; then the scan ends and the layout is kept.
    void closeEvent(QCloseEvent* event) override;

private:
    void saveLayout();

    QSplitter* m_splitter = nullptr;
    CStampManageTreeView* m_tree = nullptr;
    CStampManageView* m_view = nullptr;
    std::unique_ptr<CScanDialog> m_scanDialog;
    std::unique_ptr<CSaneSource> m_source;
};

// The library's template: document, frame and views.
std::unique_ptr<CDocTemplate> makeStampTemplate();
// 33023: brings the library's window to the front, or makes it.
void openStampLibrary(CDocTemplate* stampTemplate);
// Fills the window links: the template and the command that opens it through `stampTemplate`.
void LinkStampLibrary(std::function<CDocTemplate*()> stampTemplate);
