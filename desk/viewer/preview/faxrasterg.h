#pragma once
// The send sheet's page preview: loads one frame of a page file at a time and draws it, fitted,
// zoomed and turned, into the preview area it is made on, driving the area's two scroll bars.
// It borrows the area (which owns it). UI thread only.

#include <QImage>

#include <functional>
#include <string>

#include "desk/viewer/preview/previewgeometry.h"

class CPreviewArea;
class QPainter;
class QScrollBar;

class CFaxRasterG {
public:
    // Tells the user of a failure; a message box unless replaced (tests).
    using Prompt = std::function<void(const std::string& text)>;

    explicit CFaxRasterG(CPreviewArea* targetWindow);
    virtual ~CFaxRasterG();
    CFaxRasterG(const CFaxRasterG&) = delete;
    CFaxRasterG& operator=(const CFaxRasterG&) = delete;

    // Reads the first frame of the file and resets the view (rotation 0, zoom 100, whole
    // page) without laying out: the caller fits the page next. A file that cannot be read
    // shows "Image load failed !", leaves its reason in the last error and returns false;
    // isLoaded is then false.
    bool loadImage(const std::string& path);
    // Drops the image; isLoaded turns false until the next load.
    void releaseImage();
    bool isLoaded() const;
    // Redraws with the current layout; nothing while a layout runs.
    void refresh();
    // Asks the area to repaint with the current layout.
    bool draw(bool eraseBackground);
    // The frame's size corrected for unequal resolutions; false without an image.
    bool getImageSize(int* width, int* height) const;

    // Fit modes and zoom steps, each laid out and redrawn; they need a loaded image.
    bool fitPage();
    bool fitWidth();
    bool fitHeight();
    bool actualSize();
    bool zoomIn();
    bool zoomOut();

    // Frames of a multi-frame file. A frame that cannot be read fails as a load does; the
    // layout is kept.
    void firstPage();
    void prevPage();
    void nextPage();
    void lastPage();
    void showFrame(unsigned index);
    unsigned getCurrentPage() const { return m_currentFrame; }
    unsigned getPageCount() const { return m_frameCount; }

    // Turn the view by 90 degrees and lay out again; they need a loaded image.
    void rotateLeft();
    void rotateRight();
    // One scroll-bar message by its scroll code; the bar pointer is not used.
    void onVScroll(unsigned code, int thumbPos, QScrollBar* bar);
    void onHScroll(unsigned code, int thumbPos, QScrollBar* bar);
    // The area changed size: lays out again unless a layout runs or nothing is loaded.
    void onSize(unsigned type, int width, int height);

    // Draws the frame with the current layout (the area's paint event).
    void paint(QPainter& painter);

    const CPreviewGeometry& geometry() const { return m_geometry; }
    void setPrompt(Prompt prompt) { m_prompt = std::move(prompt); }

private:
    // Drops the image and tells the user; the reason goes to the last error.
    void fail(const std::string& path, const std::string& reason);
    // Lays out through `step`, then shows the bars as the geometry says and redraws.
    void layout(void (CPreviewGeometry::*step)(const PreviewFrame&));
    void applyBars();
    void scroll(CPreviewGeometry::Bar bar, unsigned code, int thumbPos);

    bool m_busy = false;
    std::string m_imagePath;
    unsigned m_frameCount = 0;
    unsigned m_currentFrame = 0;
    CPreviewArea* m_targetWindow;
    QImage m_image;  // the frame on show, null when released
    bool m_loaded = false;
    CPreviewGeometry m_geometry;
    Prompt m_prompt;
};
