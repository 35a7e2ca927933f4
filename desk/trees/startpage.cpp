/*
 * Draws the start pages and wires their links to commands. The base page loads a form, connects
 * its link buttons to the frame in OnInitialUpdate, and paints background first, then banner. The
 * local page adds a check box that mirrors a stored option. The status page remembers the last
 * selected server; selection and change hints lead to refreshStatus, which rebuilds the text, sets
 * the links from the server's mask and the document's answer, and moves them below the text.
 */
#include "desk/trees/startpage.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLayout>
#include <QPainter>

#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "desk/framework/deskdocument.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/viewhints.h"
#include "desk/libraries/faxfactories.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"
#include "platform/text.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kLocalForm = 111;
constexpr unsigned kServerStartForm = 109;
constexpr unsigned kServerStatusForm = 108;
constexpr unsigned kCheckGotoInbox = 5129;
constexpr unsigned kBannerLeft = 2016;
constexpr unsigned kBannerRight = 2017;
constexpr int kBannerRightTop = 56;
// placeLinks measures the status text with this top and side margin and OnDraw paints with the
// same ones; both must use the same rectangle or the links overlap the text.
constexpr int kStatusTop = 100;
constexpr int kStatusSide = 100;
constexpr int kConnectAskAndStatus = 6;

// Null when there is no configuration factory, so callers test the result before using it.
IFaxOptionConfig* startOptions() {
    IConfigFactory* config = GetConfigFactory();
    return config ? config->getOptionConfig() : nullptr;
}

// Splits a resource string at '|' and converts all parts but the first: "tag|10|20" gives {10,
// 20}. A string with fewer than two parts gives an empty list, which drawBanner rejects by its
// size.
std::vector<int> numbers(unsigned stringId) {
    std::vector<std::string> parts;
    CFaxAppUtils::convertStringToList(resString(stringId).toStdString(), '|', &parts);
    std::vector<int> values;
    for (std::size_t i = 1; i < parts.size(); ++i)  // the first part is a tag
        values.push_back(fax::text::toInt(parts[i]));
    return values;
}

}  // namespace

// ---- CStartPageBase

CStartPageBase::CStartPageBase(unsigned formId, const char* name, QWidget* parent) : CView(parent) {
    setObjectName(name);
    // A click on the page takes the focus, so a tree slid out over it goes back.
    setFocusPolicy(Qt::ClickFocus);
    m_form = resPageForm(formId, this);
}

QAbstractButton* CStartPageBase::link(unsigned id) const {
    return resControl<QAbstractButton>(m_form, id);
}

void CStartPageBase::OnInitialUpdate() {
    // A link sends its id as a command: to this page first, then along the frame's routing.
    CFrameWnd* frame = GetParentFrame();
    if (!frame || !m_form)
        return;
    // Only buttons carrying a true "link" property are wired; other buttons on the form keep their
    // own handling.
    for (auto* button : m_form->findChildren<QAbstractButton*>()) {
        if (!button->property("link").toBool())
            continue;
        // The object name is one leading character followed by the command id, so the first
        // character is dropped before conversion: "x5129" gives 5129.
        const unsigned id = button->objectName().mid(1).toUInt();
        QAction* action = frame->commandAction(id, button->text());
        connect(button, &QAbstractButton::clicked, this, [this, frame, id] {
            // Makes this page the active view first, so that the frame's routing starts with its
            // handlers even if another pane was active.
            frame->SetActiveView(this);
            frame->executeCommand(id);
        });
        // Asks the page itself about the command. If it answers, the button takes that state once
        // here; later changes are up to the page, as refreshStatus does for the server links.
        CCmdUI ui(id);
        if (OnCmdMsg(id, &ui)) {
            button->setEnabled(ui.m_enabled);
        } else {
            // For a command the page does not handle, the button copies the frame action's state
            // now and again at each change. The button is the connection's context, so the
            // connection ends with it.
            button->setEnabled(action->isEnabled());
            connect(action, &QAction::changed, button,
                    [button, action] { button->setEnabled(action->isEnabled()); });
        }
    }
}

QColor CStartPageBase::background() const {
    return palette().color(QPalette::Base);
}

// The drawing order matters: the left picture comes last so that the bands do not cover it. The
// right picture is aligned to the edge, so at width 800 a picture 200 wide starts at x 600.
void CStartPageBase::drawBanner(QPainter& painter, int width) {
    const QPixmap left = resBitmap(kBannerLeft);
    const QPixmap right = resBitmap(kBannerRight);
    if (left.isNull() || right.isNull())
        return;
    painter.drawPixmap(width - right.width(), kBannerRightTop, right);
    const std::vector<int> colours = numbers(fax::strid::BANNER_COLOURS);
    const std::vector<int> places = numbers(fax::strid::BANNER_PLACES);
    // Six colour numbers are two red, green, blue triples, starting at 0 and 3. Four place numbers
    // are a top and a height for each band. Checking both sizes keeps the indexing in range.
    if (colours.size() == 6 && places.size() == 4) {
        auto colour = [&](int first) {
            // The mask keeps each part within the 0 to 255 that QColor accepts.
            return QColor(colours[first] & 0xFF, colours[first + 1] & 0xFF,
                          colours[first + 2] & 0xFF);
        };
        painter.fillRect(0, places[0], width, places[1], colour(0));
        painter.fillRect(0, places[2], width, places[3], colour(3));
    }
    painter.drawPixmap(0, 0, left);
}

void CStartPageBase::OnDraw(QPainter& painter) {
    drawBanner(painter, width());
}

// The background is filled before the virtual OnDraw, so an override paints on a cleared page and
// need not erase old text.
void CStartPageBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background());
    OnDraw(painter);
}

// ---- CLocalStartPage

CLocalStartPage::CLocalStartPage(QWidget* parent)
    : CStartPageBase(kLocalForm, "localStartPage", parent) {
    if (form())
        m_gotoInbox = resControl<QCheckBox>(form(), kCheckGotoInbox);
    if (m_gotoInbox) {
        // The check box sits on the page's white.
        m_gotoInbox->setAutoFillBackground(false);
        // Uses clicked, not toggled: setChecked does not emit clicked, so loading the option into
        // the box does not write it back.
        connect(m_gotoInbox, &QCheckBox::clicked, this, [this] { onGotoInbox(); });
    }
    onCommand(kCheckGotoInbox, [this] { onGotoInbox(); });
}

QColor CLocalStartPage::background() const {
    return Qt::white;
}

// Without an option configuration the flag is false and the box is cleared.
void CLocalStartPage::OnInitialUpdate() {
    CStartPageBase::OnInitialUpdate();
    IFaxOptionConfig* opts = startOptions();
    m_gotoInboxFlag = opts && opts->getGotoInbox();
    if (m_gotoInbox)
        m_gotoInbox->setChecked(m_gotoInboxFlag);
}

// The box, when present, decides the flag, which is then stored. Without a configuration the
// choice lasts only in this page.
void CLocalStartPage::onGotoInbox() {
    if (m_gotoInbox)
        m_gotoInboxFlag = m_gotoInbox->isChecked();
    if (IFaxOptionConfig* opts = startOptions())
        opts->setGotoInbox(m_gotoInboxFlag);
    if (m_gotoInbox)
        m_gotoInbox->setChecked(m_gotoInboxFlag);
}

// ---- CServerStartPage

CServerStartPage::CServerStartPage(QWidget* parent)
    : CStartPageBase(kServerStartForm, "serverStartPage", parent) {}

// ---- CFormServerStatus

CFormServerStatus::CFormServerStatus(QWidget* parent)
    : CStartPageBase(kServerStatusForm, "serverStatusPage", parent) {
    // The handlers cover every id from BACKUP_WIZARD to REFRESH_SERVER, and refreshStatus loops
    // over the same range, so a server link must have its id inside it.
    onCommandRange(fax::cmdid::BACKUP_WIZARD, fax::cmdid::REFRESH_SERVER, [this](unsigned id) {
        if (!m_server)
            return;
        if (id == fax::cmdid::REFRESH_SERVER) {
            refreshStatus(true);
            update();
            return;
        }
        // The server sheets and dialogs are the document's commands on the selected server.
        if (CDocument* doc = GetDocument())
            doc->OnCmdMsg(id, nullptr);
    });
    onUpdateRange(fax::cmdid::BACKUP_WIZARD, fax::cmdid::REFRESH_SERVER, [this](CCmdUI& ui) {
        // The null test comes first because the mask is read through m_server. A link then needs
        // both its mask bit and a command that can run.
        ui.Enable(m_server && (m_server->getAction() & linkBit(ui.m_nID)) != 0 &&
                  linkRuns(ui.m_nID));
    });
}

// The wizards and the server settings share the default bit, as does any id added to the range
// without a case of its own.
unsigned CFormServerStatus::linkBit(unsigned id) const {
    switch (id) {
        case fax::cmdid::ACCOUNT_INFO:
            return 0x2000;
        case fax::cmdid::SERVER_USERS:
            return IFaxFolder::ACTION_USER_ADMIN;
        case fax::cmdid::REFRESH_SERVER:
            return IFaxFolder::ACTION_OPEN_SESSION;
        default:
            return IFaxFolder::ACTION_SERVER_SETTINGS;
    }
}

bool CFormServerStatus::linkRuns(unsigned id) {
    // A link whose window the client does not have yet stays disabled.
    if (id == fax::cmdid::REFRESH_SERVER)
        return true;
    // Passing a CCmdUI only asks for the command's state, whereas the range handler passes null to
    // run it. Without a document the answer is false.
    CCmdUI ui(id);
    CDocument* doc = GetDocument();
    return doc && doc->OnCmdMsg(id, &ui) && ui.m_enabled;
}

// A hint that carries no folder yields null and only repaints. Selecting something other than a
// server leaves m_server as it was.
void CFormServerStatus::OnUpdate(CView*, int hint, const HintObject& object) {
    IFaxFolder* const* held = std::get_if<IFaxFolder*>(&object);
    IFaxFolder* folder = held ? *held : nullptr;
    if (hint == HINT_SELECTION && folder && folder->getType() == IFaxFolder::TYPE_SERVER) {
        m_server = folder;
        // False here keeps mere selection from starting a connection; only the refresh command
        // passes true.
        refreshStatus(false);
    } else if (hint == HINT_FOLDER_CHANGED && folder && folder == m_server) {
        refreshStatus(false);
    }
    update();
}

void CFormServerStatus::refreshStatus(bool test) {
    if (!m_server)
        return;
    std::string error;
    // A node being opened is logging on already: its answer refreshes the page.
    auto* doc = dynamic_cast<IDeskDocument*>(GetDocument());
    // When the document takes over the refresh, no connection is started here and the text below
    // shows the state as it stands. Otherwise this call connects and waits, under a wait cursor
    // that is restored before the error is read.
    if (test && !(doc && doc->refreshAfterExpansion(m_server, true))) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const int connected = ConnectServer(m_server, kConnectAskAndStatus);
        QApplication::restoreOverrideCursor();
        if (!connected)
            GetLastFaxErrorText(error);
    } else if (!test && doc) {
        error = doc->takeRefreshFailure(m_server);  // a refresh that waited for the node's log-on
    }
    IFaxConnectConfig* account = FaxHostHelper::getConnectConifg(m_server);
    // An error is shown only while the account is not logged in, on a line below the unknown-state
    // text; a logged-in server shows its information instead.
    if (!account || !account->isLoggedIn()) {
        m_statusText = resString(fax::strid::SERVER_STATE_UNKNOWN);
        if (!error.empty())
            m_statusText += "\n" + QString::fromStdString(error);
    } else {
        m_statusText = QString::fromStdString(account->getServerInfoText());
    }
    const unsigned mask = m_server->getAction();
    for (unsigned id = fax::cmdid::BACKUP_WIZARD; id <= fax::cmdid::REFRESH_SERVER; ++id)
        if (QAbstractButton* button = link(id)) {
            // The refresh link stays visible even without its bit, but is then disabled. The
            // others are hidden without their bit, and disabled if the document cannot run them.
            button->setVisible(id == fax::cmdid::REFRESH_SERVER || (mask & linkBit(id)) != 0);
            button->setEnabled((mask & linkBit(id)) != 0 && linkRuns(id));
        }
    // Comes after the text is set, since the links' position depends on its height.
    placeLinks();
}

void CFormServerStatus::placeLinks() {
    if (!form() || !form()->layout())
        return;
    // Wraps at the width left between the side margins, 300 for a page 500 wide, and at least 1 on
    // a very narrow page. The height of 10000 leaves room for the text to grow.
    const QRect text = QFontMetrics(font()).boundingRect(
        QRect(kStatusSide, kStatusTop, std::max(1, width() - 2 * kStatusSide), 10000),
        Qt::TextWordWrap, m_statusText);
    QMargins margins = form()->layout()->contentsMargins();
    // Text 20 high gives 144, so the minimum of 160 applies; text 60 high gives 184.
    margins.setTop(std::max(kStatusTop + text.height() + 24, 160));
    form()->layout()->setContentsMargins(margins);
}

// A new width can change the line breaks and so the text height, so the links are placed again.
void CFormServerStatus::resizeEvent(QResizeEvent* event) {
    CStartPageBase::resizeEvent(event);
    placeLinks();
}

// Without both pictures neither banner nor status text is drawn. The text comes after the banner
// so that it lies on top.
void CFormServerStatus::OnDraw(QPainter& painter) {
    const QPixmap left = resBitmap(kBannerLeft);
    const QPixmap right = resBitmap(kBannerRight);
    if (left.isNull() || right.isNull())
        return;
    drawBanner(painter, width());
    painter.setPen(QColor(0, 0, 255));
    // On a white band of its own, over the window's colour.
    painter.setBackground(Qt::white);
    // Opaque mode makes drawText fill behind the characters with the white background; in the
    // default transparent mode that brush would not be used.
    painter.setBackgroundMode(Qt::OpaqueMode);
    const QRect box(kStatusSide, kStatusTop, std::max(1, width() - 2 * kStatusSide), 10000);
    painter.drawText(box, Qt::TextWordWrap, m_statusText);
}
