#pragma once
// The page preview's geometry without a window: the image's size corrected for unequal
// resolutions, the drawn size and placement of each fit, zoom and rotation, the scroll offsets
// and what the two scroll bars show. The window's client area comes in as a PreviewFrame and
// shrinks with the bars the layout shows.

struct PreviewSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PreviewSize&, const PreviewSize&) = default;
};

// The window drawn into: its size without scroll bars and the bars' thickness.
struct PreviewFrame {
    int width = 0;
    int height = 0;
    int vBarWidth = 0;
    int hBarHeight = 0;

    int clientWidth(bool vShown) const;
    int clientHeight(bool hShown) const;
};

// What a bar was last given: range 0 to `extent`, page `page`, position `pos`. Its thumb
// reaches extent - page + 1.
struct PreviewBar {
    bool shown = false;
    int extent = 0;
    int page = 0;
    int pos = 0;
    friend bool operator==(const PreviewBar&, const PreviewBar&) = default;
};

class CPreviewGeometry {
public:
    enum FitMode { ActualSize = 0, WholePage = 1, FitHeight = 2, FitWidth = 3 };
    enum Bar { Horizontal, Vertical };
    // Scroll codes of a bar.
    static constexpr unsigned SB_LINEUP = 0;
    static constexpr unsigned SB_LINEDOWN = 1;
    static constexpr unsigned SB_PAGEUP = 2;
    static constexpr unsigned SB_PAGEDOWN = 3;
    static constexpr unsigned SB_THUMBPOSITION = 4;
    static constexpr unsigned SB_THUMBTRACK = 5;
    static constexpr unsigned SB_TOP = 6;
    static constexpr unsigned SB_BOTTOM = 7;
    static constexpr unsigned SB_ENDSCROLL = 8;
    // Pixels of a line step.
    static constexpr int kLineStep = 30;

    // Pixel size scaled along the finer resolution down to the coarser one (truncated). A zero
    // side gives 1 x 1, a side truncated to 0 counts as 1; a resolution that is not positive
    // leaves the size as it is.
    static PreviewSize correctedSize(int width, int height, int dpiX, int dpiY);

    // The frame on show; its corrected size is read by the next layout.
    void setImage(int width, int height, int dpiX, int dpiY);
    PreviewSize sourceSize() const { return m_source; }
    // After a load: rotation 0, zoom 100, whole page, no custom zoom, offsets 0; nothing laid out.
    void resetView();

    // Each sets its fit mode, lays out and recomputes the zoom from the drawn height.
    void fitPage(const PreviewFrame& frame);
    void fitWidth(const PreviewFrame& frame);
    void fitHeight(const PreviewFrame& frame);
    void actualSize(const PreviewFrame& frame);
    // One step of 10 percent within (10, 500); lays out either way and marks the zoom custom.
    void zoomIn(const PreviewFrame& frame);
    void zoomOut(const PreviewFrame& frame);
    // Turn the view by 90 degrees, turn the offsets with it and lay out again.
    void rotateLeft(const PreviewFrame& frame);
    void rotateRight(const PreviewFrame& frame);
    // Lays out again for a new client size, keeping the fit mode and the zoom.
    void relayout(const PreviewFrame& frame);
    // One message of a bar; true when the view is to be redrawn (every code but SB_TOP,
    // SB_BOTTOM and SB_ENDSCROLL).
    bool scroll(Bar bar, unsigned code, int thumb, const PreviewFrame& frame);

    float rotation() const { return m_rotation; }
    int fitMode() const { return m_fitMode; }
    bool customZoom() const { return m_customZoom; }
    double zoomPercent() const { return m_zoomPercent; }
    int scrollX() const { return m_scrollX; }
    int scrollY() const { return m_scrollY; }
    int drawX() const { return m_drawX; }
    int drawY() const { return m_drawY; }
    int drawWidth() const { return m_drawWidth; }
    int drawHeight() const { return m_drawHeight; }
    int imageWidth() const { return m_imageWidth; }
    int imageHeight() const { return m_imageHeight; }
    const PreviewBar& bar(Bar which) const {
        return which == Horizontal ? m_hScrollInfo : m_vScrollInfo;
    }
    // Passes of the last layout.
    int passes() const { return m_passes; }

    // For tests that start from a given state.
    void setScroll(int scrollX, int scrollY) {
        m_scrollX = scrollX;
        m_scrollY = scrollY;
    }
    void setZoomPercent(double percent) { m_zoomPercent = percent; }

private:
    enum class Rule { Hide, AsNeeded };
    enum class Size { Fit, Zoom };
    // The axis a bar moves: its offset, origin, on-screen extent and direction.
    struct Axis {
        int* offset;
        int origin;
        int extent;
        bool reversed;
    };
    Axis axisOf(Bar which);
    PreviewBar& barOf(Bar which) { return which == Horizontal ? m_hScrollInfo : m_vScrollInfo; }
    bool& shownOf(Bar which) { return barOf(which).shown; }
    bool upright() const { return m_rotation == 0.0f || m_rotation == 180.0f; }
    bool exceptionFor(Bar which) const;

    void readImageSize();
    void sizeFitted(int mode, int clientWidth, int clientHeight);
    void sizeZoomed();
    void place(bool anchored, int clientWidth, int clientHeight);
    // Limits the bar's offset and returns its position.
    int limit(Bar which, int client, bool exception);
    // Passes until no bar changes its shown flag; a bar that flips back and forth stays shown.
    void runPasses(const PreviewFrame& frame, int mode, Size size, Rule hRule, Rule vRule,
                   bool exception);
    // Treats one bar in a pass; true when its shown flag changed.
    bool treat(Bar which, Rule rule, bool keepShown, const PreviewFrame& frame, bool exception);
    void finishFit();
    void relayoutAfterTurn(const PreviewFrame& frame);

    float m_rotation = 0.0f;
    int m_fitMode = WholePage;
    bool m_customZoom = false;
    double m_zoomPercent = 100.0;
    int m_scrollX = 0;
    int m_scrollY = 0;
    int m_drawX = 0;
    int m_drawY = 0;
    int m_drawWidth = 0;
    int m_drawHeight = 0;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    PreviewSize m_source{1, 1};
    // What each bar was last given; their `shown` flags follow the bars through every layout.
    PreviewBar m_hScrollInfo;
    PreviewBar m_vScrollInfo;
    int m_passes = 0;
};
