/*
 * Runs the modal editor for a text annotation: m_data is loaded into the controls of a resource
 * dialog, and the result comes back as IDOK or IDCANCEL. Signal handlers write font, colours,
 * alignment, opacity and surround into m_data as the user changes them, while the text is taken
 * from the edit box only on accept. A cancelled run can therefore leave m_data changed, so use it
 * only after IDOK. The edit box doubles as a preview of the font and the two colours.
 */
#include "desk/viewer/pages/dlgtext.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <cmath>
#include <memory>

#include "desk/framework/qtresources.h"
#include "framework.h"

namespace {

constexpr unsigned kDlgText = 158;
QDialog* g_activeTextDialog = nullptr;

// Red sits in the low byte and blue in the third: 0x00ff8000 gives red 0, green 128, blue 255. The
// top byte is ignored.
QColor fromColorRef(std::uint32_t c) {
    return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
}

// Inverse of fromColorRef; alpha is dropped and the top byte stays 0.
std::uint32_t toColorRef(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
           static_cast<std::uint32_t>(c.blue()) << 16;
}

// Rounds to a whole percent, so 0.35f, which is stored slightly below 0.35, still shows as 35%.
QString opacityText(float opacity) {
    return QString::asprintf("%.0f%%", static_cast<double>(opacity) * 100.0);
}

}  // namespace

CDlgText::CDlgText(QWidget* parent) : m_parent(parent) {}

QDialog* CDlgText::active() {
    return g_activeTextDialog;
}

int CDlgText::DoModal() {
    std::unique_ptr<QDialog> dialog = resDialog(kDlgText, m_parent);
    QDialog* d = dialog.get();
    auto* edit = resControl<QPlainTextEdit>(d, 5351);
    auto* fontButton = resControl<QPushButton>(d, 5060);
    auto* colourButton = resControl<QPushButton>(d, 5022);
    auto* backButton = resControl<QPushButton>(d, 5015);
    auto* background = resControl<QCheckBox>(d, 5558);
    auto* opacity = resControl<QSlider>(d, 5469);
    auto* opacityLabel = resControl<QLabel>(d, 5516);
    auto* surround = resControl<QSlider>(d, 5470);
    auto* surroundLabel = resControl<QLabel>(d, 5528);
    auto* centre = resControl<QRadioButton>(d, 5449);
    auto* left = resControl<QRadioButton>(d, 5450);
    auto* right = resControl<QRadioButton>(d, 5451);
    auto* buttons = d ? d->findChild<QDialogButtonBox*>("buttons") : nullptr;
    // One missing control ends the run before anything is shown or m_data is touched, so the code
    // below can use the pointers unchecked.
    if (!edit || !fontButton || !colourButton || !backButton || !background || !opacity ||
        !opacityLabel || !surround || !surroundLabel || !centre || !left || !right || !buttons)
        return IDCANCEL;

    // Repaints the preview from m_data; run once at load and again after each colour pick.
    auto showColours = [&] {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, fromColorRef(m_data.textColor));
        palette.setColor(QPalette::Base, fromColorRef(m_data.backColor));
        edit->setPalette(palette);
    };
    edit->setFont(CFaxTextPostil::makeFont(m_data.font));
    // m_data.text holds CR LF line ends while the edit box works with LF alone; the accept handler
    // converts back.
    edit->setPlainText(QString::fromStdString(m_data.text).replace("\r\n", "\n"));
    edit->selectAll();
    showColours();
    background->setChecked(m_data.hasBackground != 0);
    (m_data.align == 0 ? left : m_data.align == 2 ? right : centre)->setChecked(true);
    // The range must be set before the value: a slider clamps to its current range, and Qt's
    // default maximum of 99 would turn 100 into 99.
    opacity->setRange(0, 100);
    opacity->setTickInterval(5);
    opacity->setSingleStep(10);
    opacity->setPageStep(20);
    opacity->setValue(static_cast<int>(m_data.opacity * 100));
    opacityLabel->setText(opacityText(m_data.opacity));
    surround->setRange(0, 50);
    surround->setTickInterval(5);
    surround->setSingleStep(5);
    surround->setPageStep(10);
    surround->setValue(m_data.surround);
    surroundLabel->setText(QString::asprintf("%d%%", m_data.surround));

    // The handlers capture locals of DoModal by reference, which holds because the dialog runs and
    // is destroyed within this call.
    QObject::connect(fontButton, &QPushButton::clicked, d, [&] {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, CFaxTextPostil::makeFont(m_data.font), d);
        if (!ok)
            return;
        // A font sized in points reports a pixel size of -1, so it is converted at 72 points to
        // the inch: 12 points at 96 DPI give 16 pixels.
        int pixels = chosen.pixelSize();
        if (pixels <= 0)
            pixels = static_cast<int>(std::lround(chosen.pointSizeF() * d->logicalDpiY() / 72.0));
        m_data.font = CFaxTextPostil::fontData(chosen, pixels);
        // Built from the stored data, not from the chosen font, so the preview shows what m_data
        // now holds.
        edit->setFont(CFaxTextPostil::makeFont(m_data.font));
    });
    // Takes the m_data field to change by reference; an invalid colour means the picker was
    // cancelled and the field keeps its value.
    auto pickColour = [&](std::uint32_t& colour) {
        const QColor chosen = QColorDialog::getColor(fromColorRef(colour), d);
        if (!chosen.isValid())
            return;
        colour = toColorRef(chosen);
        showColours();
    };
    QObject::connect(colourButton, &QPushButton::clicked, d, [&] { pickColour(m_data.textColor); });
    QObject::connect(backButton, &QPushButton::clicked, d, [&] { pickColour(m_data.backColor); });
    // clicked fires on user action only, so the setChecked call during loading does not run this.
    QObject::connect(background, &QCheckBox::clicked, d, [&](bool checked) {
        m_data.hasBackground = checked ? 1 : 0;
        for (QWidget* w : {static_cast<QWidget*>(backButton), static_cast<QWidget*>(opacity),
                           static_cast<QWidget*>(surround), static_cast<QWidget*>(opacityLabel),
                           static_cast<QWidget*>(surroundLabel)})
            w->setEnabled(checked);
    });
    // Alignment codes are 0 left, 1 centre and 2 right; at load, a value other than 0 or 2 selects
    // centre.
    QObject::connect(centre, &QRadioButton::clicked, d, [&] { m_data.align = 1; });
    QObject::connect(left, &QRadioButton::clicked, d, [&] { m_data.align = 0; });
    QObject::connect(right, &QRadioButton::clicked, d, [&] { m_data.align = 2; });
    // Only dragging the thumb takes a value.
    QObject::connect(opacity, &QSlider::sliderMoved, d, [&](int position) {
        m_data.opacity = static_cast<float>(position) * 0.01f;
        opacityLabel->setText(opacityText(m_data.opacity));
    });
    QObject::connect(surround, &QSlider::sliderMoved, d, [&](int position) {
        // The slider stops at 50, so the narrowing loses nothing.
        m_data.surround = static_cast<std::uint8_t>(position);
        surroundLabel->setText(QString::asprintf("%d%%", position));
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, [&] {
        // Line ends are widened to CR LF before the cut, so cutText works on the text in its
        // stored form.
        m_data.text =
            CFaxTextPostil::cutText(edit->toPlainText().replace("\n", "\r\n").toStdString());
        m_data.hasBackground = background->isChecked() ? 1 : 0;
        d->accept();
    });

    // The previous pointer is put back after exec, so a nested run leaves active() naming the
    // outer dialog again.
    QDialog* outer = g_activeTextDialog;
    g_activeTextDialog = d;
    const int result = d->exec();
    g_activeTextDialog = outer;
    return result == QDialog::Accepted ? IDOK : IDCANCEL;
}
