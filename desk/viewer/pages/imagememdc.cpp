#include "desk/viewer/pages/imagememdc.h"

#include <QPaintDevice>

CimageMemDC::CimageMemDC(QPainter* target)
    : m_pDC(target), m_bMemDC(target->device()->devType() != QInternal::Printer) {
    const QRect whole(0, 0, target->device()->width(), target->device()->height());
    m_rect = target->hasClipping()
                 ? target->clipBoundingRect().toAlignedRect()
                 : target->combinedTransform().inverted().mapRect(QRectF(whole)).toAlignedRect();
    if (m_bMemDC) {
        m_device = target->deviceTransform().mapRect(QRectF(m_rect)).toAlignedRect();
        if (!m_device.isEmpty()) {
            m_bitmap = QImage(m_device.size(), QImage::Format_ARGB32_Premultiplied);
            m_memory = std::make_unique<QPainter>(&m_bitmap);
            m_memory->setWorldTransform(target->deviceTransform() *
                                        QTransform::fromTranslate(-m_device.x(), -m_device.y()));
            m_memory->setBackground(target->background());
        }
    }
    if (QPainter* p = painter())
        p->fillRect(m_rect, target->background());
}

CimageMemDC::~CimageMemDC() {
    if (!m_memory)
        return;
    m_memory->end();
    // Back over the logical box it was taken from: the device transform of a widget's painter
    // also holds the widget's place in its window, which drawing adds by itself.
    m_pDC->save();
    m_pDC->setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_pDC->drawImage(QRectF(m_rect), m_bitmap);
    m_pDC->restore();
}
