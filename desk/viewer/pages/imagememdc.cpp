#include "desk/viewer/pages/imagememdc.h"

#include <QPaintDevice>

CimageMemDC::CimageMemDC(QPainter* target)
    : m_pDC(target), m_bMemDC(target->device()->devType() != QInternal::Printer) {
    const QRect whole(0, 0, target->device()->width(), target->device()->height());
    m_rect = target->hasClipping()
                 ? target->clipBoundingRect().toAlignedRect()
                 : target->deviceTransform().inverted().mapRect(QRectF(whole)).toAlignedRect();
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
    m_pDC->save();
    m_pDC->resetTransform();
    m_pDC->setViewTransformEnabled(false);
    m_pDC->drawImage(m_device.topLeft(), m_bitmap);
    m_pDC->restore();
}
