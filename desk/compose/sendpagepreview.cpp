/*
 * Shows the merged fax in an image window and wires the tool buttons and the fit box to its
 * raster. Becoming active only asks the sheet for a preview; the sheet prints and merges as needed
 * and then calls loadPreview with the finished file. The buttons and the fit box go through
 * loadedRaster, so they do nothing until a fax is loaded.
 */
#include "desk/compose/sendpagepreview.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>

#include "desk/framework/qtresources.h"
#include "desk/viewer/preview/faxrasterg.h"
#include "desk/viewer/preview/previewarea.h"
#include "platform/resourcechain.h"
#include "platform/safefile.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

// The tool buttons with their icons, their tool tip in the sheet's tips and their action.
struct PreviewTool {
    unsigned id;
    unsigned icon;
    int tip;
    void (CFaxRasterG::*action)();
    bool paging;
};
// The tip column indexes the sheet's tips string, split at "|"; entries 9 to 12 of that string
// belong to the fit box, so the tools start at 13. The paging flag marks the actions after which
// the page label has to be written again.
constexpr PreviewTool kTools[] = {
    {5083, 2089, 13, &CFaxRasterG::firstPage, true},
    {5031, 2095, 14, &CFaxRasterG::prevPage, true},
    {5049, 2096, 15, &CFaxRasterG::nextPage, true},
    {5046, 2090, 16, &CFaxRasterG::lastPage, true},
    {5080, 2094, 17, &CFaxRasterG::rotateLeft, false},
    {5040, 2093, 18, &CFaxRasterG::rotateRight, false},
};
// Zoom answers whether it laid out; the page does not need the answer.
struct ZoomTool {
    unsigned id;
    unsigned icon;
    int tip;
    bool (CFaxRasterG::*action)();
};
constexpr ZoomTool kZoomTools[] = {
    {5055, 2091, 19, &CFaxRasterG::zoomIn},
    {5075, 2092, 20, &CFaxRasterG::zoomOut},
};
constexpr int kFirstFitTip = 9;
constexpr int kPageLabelText = 7;

QStringList previewWords(unsigned id) {
    return QString::fromStdString(fax::platform::loadString(id)).split('|');
}

void setTool(QToolButton* button, unsigned icon, const QString& tip) {
    if (!button)
        return;
    button->setIcon(resIcon(icon));
    // Without an icon the button would be blank, so the tip also serves as its text.
    if (button->icon().isNull())
        button->setText(tip);
    button->setToolTip(tip);
    button->setAutoRaise(true);
}

}  // namespace

CFaxSendPagePreview::CFaxSendPagePreview(CFaxSendSheet& sheet)
    : CSendSheetPage(238, "预览", &sheet), m_sheet(sheet) {}

void CFaxSendPagePreview::onInitDialog() {
    // The image window takes the place of its placeholder in the form.
    if (auto* place = control<QWidget>(5512)) {
        m_image = new CPreviewArea(place->parentWidget());
        m_image->setMinimumSize(place->minimumSize());
        putInPlace(place, m_image);
    }
    m_label = form()->findChild<QLabel*>("l5490");
    const QStringList tips = previewWords(fax::strid::SEND_SHEET_TIPS);
    auto* fit = control<QComboBox>(5225);
    if (fit) {
        // The four words become box indexes 0 to 3, and onFit tells the modes apart by index
        // alone, so their order in the string must match its cases.
        fit->addItems(tips.mid(kFirstFitTip, 4));
        // Set before the signal is connected, so that filling the box doesn't call onFit.
        fit->setCurrentIndex(0);
        connect(fit, &QComboBox::currentIndexChanged, this, &CFaxSendPagePreview::onFit);
    }
    for (const PreviewTool& tool : kTools) {
        auto* button = control<QToolButton>(tool.id);
        setTool(button, tool.icon, tips.value(tool.tip));
        if (!button)
            continue;
        // The tool is captured by value because the lambda outlives the loop variable.
        connect(button, &QToolButton::clicked, this, [this, tool] {
            CFaxRasterG* raster = loadedRaster();
            if (!raster)
                return;
            (raster->*tool.action)();
            if (tool.paging)
                showPageLabel();
        });
    }
    for (const ZoomTool& tool : kZoomTools) {
        auto* button = control<QToolButton>(tool.id);
        setTool(button, tool.icon, tips.value(tool.tip));
        if (!button)
            continue;
        connect(button, &QToolButton::clicked, this, [this, tool] {
            if (CFaxRasterG* raster = loadedRaster())
                static_cast<void>((raster->*tool.action)());
        });
    }
}

void CFaxSendPagePreview::onSetActive() {
    m_sheet.requestPreview();
}

void CFaxSendPagePreview::loadPreview(const QString& path) {
    // m_image is made in onInitDialog, so the form has to be built before it is tested.
    create();
    if (!m_image)
        return;
    m_image->show();
    CFaxRasterG* raster = m_image->raster();
    // The shown fax stands until the pages change or get stamped.
    if (m_loaded && !m_sheet.isModified() && !m_sheet.isStamped()) {
        if (raster->isLoaded())
            raster->refresh();
        return;
    }
    // The old image is let go before the new copy is written to the same path.
    raster->releaseImage();
    const std::string copy = m_sheet.getPreviewFile().toStdString();
    // A copy that cannot be made leaves the page empty.
    if (!fax::platform::saveCopy(path.toStdString(), copy) ||
        !QFileInfo::exists(m_sheet.getPreviewFile()))
        return;
    raster->loadImage(copy);
    showPageLabel();
    if (raster->isLoaded()) {
        raster->fitPage();
        raster->refresh();
    }
    // Set once a copy was handed to the raster, whether or not it could be read; loadedRaster asks
    // the raster itself.
    m_loaded = true;
}

void CFaxSendPagePreview::showPageLabel() {
    CFaxRasterG* raster = m_image ? m_image->raster() : nullptr;
    if (!m_label || !raster)
        return;
    const QString format = previewWords(fax::strid::SEND_SHEET_BUTTONS).value(kPageLabelText);
    // The raster counts pages from 0, so page 0 of a three-page fax gives the format the numbers 1
    // and 3.
    m_label->setText(QString::fromStdString(
        fax::text::formatText(format.toStdString(), {static_cast<int>(raster->getCurrentPage()) + 1,
                                                     static_cast<int>(raster->getPageCount())})));
}

CFaxRasterG* CFaxSendPagePreview::loadedRaster() const {
    CFaxRasterG* raster = m_image ? m_image->raster() : nullptr;
    return raster && raster->isLoaded() ? raster : nullptr;
}

void CFaxSendPagePreview::onFit(int index) {
    CFaxRasterG* raster = loadedRaster();
    if (!raster)
        return;
    switch (index) {
        case 0:
            raster->fitPage();
            break;
        case 1:
            raster->fitWidth();
            break;
        case 2:
            raster->actualSize();
            break;
        case 3:
            raster->fitHeight();
            break;
        // An index of -1, which a combo box reports when nothing is selected, changes nothing.
        default:
            break;
    }
}
