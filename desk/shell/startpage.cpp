/*
 * Lays dialog form 111 over a painted banner and ties its controls to frame commands and to the
 * stored inbox option. The constructor builds the widgets; the links are wired in OnInitialUpdate,
 * which needs the parent frame for their actions. The option is read there into m_gotoInboxFlag,
 * and onGotoInbox writes it back. Each control is looked up by name and may be absent, in which
 * case its wiring is skipped.
 */
#include "desk/shell/startpage.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QPainter>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "desk/shell/faxfactories.h"
#include "desk/shell/qtresources.h"
#include "iconfigfactory.h"
#include "ifaxoptionconfig.h"
#include "platform/text.h"

namespace {

constexpr unsigned kForm = 111;
constexpr unsigned kLinks[] = {32885, 32861, 32860, 32892};
constexpr unsigned kCheckGotoInbox = 5129;
constexpr unsigned kBannerLeft = 2016;
constexpr unsigned kBannerRight = 2017;
constexpr unsigned kBannerColours = 2443;
constexpr unsigned kBannerPlaces = 2442;
constexpr int kBannerRightTop = 56;

// Null when there is no configuration factory, so both users test the result.
IFaxOptionConfig* options() {
    IConfigFactory* config = GetConfigFactory();
    return config ? config->getOptionConfig() : nullptr;
}

// With "x|10|20|30|40" the result is 10, 20, 30, 40; a string holding only the tag gives an empty
// list, which fails the size checks in drawBanner.
std::vector<int> numbers(unsigned stringId) {
    std::vector<std::string> parts;
    CFaxAppUtils::convertStringToList(resString(stringId).toStdString(), '|', &parts);
    std::vector<int> values;
    for (std::size_t i = 1; i < parts.size(); ++i)  // the first part is a tag
        values.push_back(fax::text::toInt(parts[i]));
    return values;
}

}  // namespace

CLocalStartPage::CLocalStartPage(QWidget* parent) : CView(parent) {
    setObjectName("localStartPage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget* form = resDialogForm(kForm, this)) {
        layout->addWidget(form);
        m_gotoInbox = form->findChild<QCheckBox*>(QString("c%1").arg(kCheckGotoInbox));
    }
    // Uses clicked, not toggled: setChecked does not emit clicked, so loading the option or
    // resetting the box never writes the option back.
    if (m_gotoInbox)
        connect(m_gotoInbox, &QCheckBox::clicked, this, [this] { onGotoInbox(); });
    // The same id arriving as a command stores the box's present state without toggling it.
    onCommand(kCheckGotoInbox, [this] { onGotoInbox(); });
}

void CLocalStartPage::OnInitialUpdate() {
    // A link sends its id as a command along the frame's routing (this page, the document, the
    // frame, the application), and is enabled as that command is.
    if (CFrameWnd* frame = GetParentFrame()) {
        for (unsigned id : kLinks) {
            auto* link = findChild<QAbstractButton*>(QString("c%1").arg(id));
            if (!link)
                continue;
            QAction* action = frame->commandAction(id, link->text());
            connect(link, &QAbstractButton::clicked, action, &QAction::trigger);
            link->setEnabled(action->isEnabled());
            // The changed signal reports later changes only, hence the direct setEnabled before
            // it. With the link as context, the connection ends when the link is destroyed.
            connect(action, &QAction::changed, link,
                    [link, action] { link->setEnabled(action->isEnabled()); });
        }
    }
    IFaxOptionConfig* opts = options();
    // Without an option store the flag is false and the box starts unchecked.
    m_gotoInboxFlag = opts && opts->getGotoInbox();
    if (m_gotoInbox)
        m_gotoInbox->setChecked(m_gotoInboxFlag);
}

void CLocalStartPage::onGotoInbox() {
    if (m_gotoInbox)
        m_gotoInboxFlag = m_gotoInbox->isChecked();
    if (IFaxOptionConfig* opts = options())
        opts->setGotoInbox(m_gotoInboxFlag);
    if (m_gotoInbox)
        m_gotoInbox->setChecked(m_gotoInboxFlag);
}

void CLocalStartPage::drawBanner(QPainter& painter, int width) {
    const QPixmap left = resBitmap(kBannerLeft);
    const QPixmap right = resBitmap(kBannerRight);
    if (left.isNull() || right.isNull())
        return;
    // Drawn first, so that the bands and the left picture cover it where they overlap. At width
    // 800 a picture 200 wide starts at x 600.
    painter.drawPixmap(width - right.width(), kBannerRightTop, right);
    const std::vector<int> colours = numbers(kBannerColours);
    const std::vector<int> places = numbers(kBannerPlaces);
    // Six colours are two red, green, blue triples, starting at 0 and 3; four places are a top and
    // a height for each band. Places 10, 4, 50, 2 fill rows 10 to 13 and 50 to 51.
    if (colours.size() == 6 && places.size() == 4) {
        auto colour = [&](int first) {
            return QColor(colours[first] & 0xFF, colours[first + 1] & 0xFF,
                          colours[first + 2] & 0xFF);
        };
        painter.fillRect(0, places[0], width, places[1], colour(0));
        painter.fillRect(0, places[2], width, places[3], colour(3));
    }
    painter.drawPixmap(0, 0, left);
}

void CLocalStartPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    drawBanner(painter, width());
}
