#pragma once
// The surface a page is drawn through: over a screen target it paints into an image the size of
// the target's clip box and copies that to the same place when it goes, so the target never
// shows a half-drawn page; over a printer it draws straight through the target. Either way the
// clip box starts filled with the target's background.

#include <QImage>
#include <QPainter>
#include <QRect>

#include <memory>

class CimageMemDC {
public:
    explicit CimageMemDC(QPainter* target);
    ~CimageMemDC();
    CimageMemDC(const CimageMemDC&) = delete;
    CimageMemDC& operator=(const CimageMemDC&) = delete;

    // Where to draw, in the target's logical coordinates.
    QPainter* painter() { return m_memory ? m_memory.get() : m_pDC; }
    // The target's clip box, logical.
    QRect rect() const { return m_rect; }

private:
    QPainter* m_pDC;
    QRect m_rect;
    bool m_bMemDC;
    QRect m_device;  // m_rect on the target's device
    QImage m_bitmap;
    std::unique_ptr<QPainter> m_memory;
};
