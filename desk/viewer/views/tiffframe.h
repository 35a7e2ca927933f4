#pragma once
// The frame of every page window: the bars and status bar its feature mask asks for, the
// thumbnail pane beside the page view, the page-range edit and the stamp galleries in its bars,
// and scanning pages into its document with SANE. Subclasses set the feature mask before the
// frame is loaded. User-interface thread.

#include <QImage>

#include <memory>
#include <string>

#include "desk/controls/scanning.h"
#include "desk/framework/docview.h"
#include "desk/viewer/views/pageview.h"

class CPageEdit;
class CTIFFListView;
class QSplitter;

class CTIFFFrame : public CFrameWnd, public IScanTWain, public IPageFrame {
    Q_OBJECT
public:
    explicit CTIFFFrame(int mask = 0, QWidget* parent = nullptr);
    ~CTIFFFrame() override;

    // IScanTWain
    bool selectSource() override;
    bool acquire() override;
    // IPageFrame
    unsigned pageFeatureMask() const override { return static_cast<unsigned>(featureMask); }

    // A scanned page: after the current page of a page document, then hint 5 to its views.
    void onScannedImage(const QImage& image, int dpi);

    CTIFFListView* listView() const { return m_listView; }
    CTIFFPageView* pageView() const { return m_pageView; }
    CPageEdit* pageEdit() const { return m_pageEdit; }
    CScanDialog* scanDialog() const { return m_scanDialog.get(); }
    CSaneSource* scanSource() const { return m_source.get(); }
    QSplitter* splitter() const { return m_splitter; }
    // The stamp root below the data folder ("person/Stamp/"); replaceable for tests.
    std::string stampRoot;

    int featureMask = 0;

protected:
    bool OnCreateClient(CCreateContext& context) override;
    // The page document's save question first; a frame that closes ends its scan.
    void closeEvent(QCloseEvent* event) override;
    QWidget* createBarControl(unsigned id, QWidget* container) override;

private:
    void buildBars(CDocument* document);
    void registerCommands();
    void pickStamp(const QString& path);

    QSplitter* m_splitter = nullptr;
    CTIFFListView* m_listView = nullptr;
    CTIFFPageView* m_pageView = nullptr;
    CPageEdit* m_pageEdit = nullptr;
    std::unique_ptr<CScanDialog> m_scanDialog;
    std::unique_ptr<CSaneSource> m_source;
};
