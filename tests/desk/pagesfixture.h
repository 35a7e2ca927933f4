#pragma once
// What the page-model tests share: an offscreen application, a view that records the hints its
// document sends, a view whose client area shows the page at a fixed offset, and small images.

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "desk/framework/docview.h"
#include "desk/viewer/pages/cximage.h"
#include "desk/viewer/pages/faxview.h"
#include "desk/viewer/pages/tiffpageset.h"

namespace pagesfixture {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "pages_test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// One recorded hint: the number, and the index for hints 3 and 4 (-1 otherwise).
struct Hint {
    int hint;
    int index;
    friend bool operator==(const Hint&, const Hint&) = default;
};

class HintView : public CView {
public:
    void OnUpdate(CView*, int hint, const HintObject& object) override {
        const int* index = std::get_if<int>(&object);
        hints.push_back({hint, index ? *index : -1});
    }
    std::vector<Hint> hints;
};

struct WithApp {
    WithApp() { app(); }
};

// A document with one recording view and its page set.
struct PageDocument : WithApp {
    PageDocument() { view.attachDocument(&document); }
    std::vector<Hint> takeHints() { return std::exchange(view.hints, {}); }

    CDocument document;
    HintView view;
    CTIFFPageSet pages{&document};
};

// Client coordinates are page pixels shifted by (dx, dy): the page's top-left corner shows at
// client point (-dx, -dy).
class ShiftedView final : public IFaxView {
public:
    ShiftedView(int dx = 0, int dy = 0) : m_dx(dx), m_dy(dy) {}
    virtual ~ShiftedView() = default;
    void clientToImage(CxImage*, CPoint& p) override { p = {p.x + m_dx, p.y + m_dy}; }
    void clientToLogical(CPoint&) override {}
    void imageToClient(CxImage*, CPoint& p) override { p = {p.x - m_dx, p.y - m_dy}; }
    int getScreenDpiX() override { return 96; }
    int getScreenDpiY() override { return 96; }
    void getTotalSize(CSize& size) override { size = {}; }
    CWnd* getWnd() override { return nullptr; }
    void getClientRect(CRect& rect) override { rect = {}; }

private:
    int m_dx, m_dy;
};

// A white one-bit page (white index 0) of the given size and resolution.
inline std::unique_ptr<CxImage> whitePage(int w, int h, int xDpi = 204, int yDpi = 98) {
    auto image = std::make_unique<CxImage>(w, h, 1, CXIMAGE_FORMAT_TIF);
    image->SetPaletteColor(0, qRgb(255, 255, 255));
    image->SetPaletteColor(1, qRgb(0, 0, 0));
    image->Clear(0);
    image->SetXDPI(xDpi);
    image->SetYDPI(yDpi);
    return image;
}

// Whether pixel (x, y), y counted from the top, is black.
inline bool isBlack(const CxImage& image, int x, int y) {
    const QRgb c = image.GetPixelColor(x, image.flipRow(y));
    return qRed(c) == 0 && qGreen(c) == 0 && qBlue(c) == 0;
}

inline int blackCount(const CxImage& image) {
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            n += isBlack(image, x, y);
    return n;
}

}  // namespace pagesfixture
