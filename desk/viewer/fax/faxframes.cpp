/*
 * Builds the page windows by handing each class's feature mask to the shared page frame.
 */
#include "desk/viewer/fax/faxframes.h"

#include <QCloseEvent>

#include "desk/framework/modalframe.h"

CTIFFPreviewFrame::CTIFFPreviewFrame(QWidget* parent) : CTIFFFrame(kFeatures, parent) {}

CTIFFStampFrame::CTIFFStampFrame(QWidget* parent) : CTIFFFrame(kFeatures, parent) {}

void CTIFFStampFrame::closeEvent(QCloseEvent* event) {
    CTIFFFrame::closeEvent(event);
    // A refused close leaves the window open, so its modal run must go on.
    if (event->isAccepted())
        EndModalFrame(this, -1);
}

CTIFFEditFrame::CTIFFEditFrame(QWidget* parent) : CTIFFFrame(kFeatures, parent) {}

CTIFFScanFrame::CTIFFScanFrame(QWidget* parent) : CTIFFFrame(kFeatures, parent) {}
