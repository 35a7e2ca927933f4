/*
 * Input widgets that control what gets into them or how it is shown. The two filtered edits turn a
 * key press into a character code, put it to a rule function and pass it to QLineEdit only when
 * accepted; a paste has its clipboard text checked as well. The user field keeps chosen ids and
 * names as parallel comma lists and resolves them through the directory of its server. The list
 * box, combo box and link class adjust tool tips, drop-down height and the opening of links.
 */
#include "desk/controls/inputcontrols.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QToolTip>
#include <QUrl>

#include "common/faxapputils.h"
#include "desk/controls/inputrules.h"
#include "desk/framework/docview.h"
#include "host/faxhosthelper.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

// These results follow the ShellExecute convention, where a value above 32 means success.
constexpr int kShellSuccess = 33;
constexpr int kShellAccessDenied = 5;
constexpr int kShellNoAssociation = 31;
constexpr int kToolTipChars = 79;

// The character a key press types, as a control character for Backspace and Ctrl+letter; 0
// for keys that type nothing (arrows, Delete, Home...).
char32_t typedChar(QKeyEvent* event) {
    // The edit's own shortcuts, whatever keys the platform gives them.
    if (event->matches(QKeySequence::Paste))
        return 22;
    if (event->matches(QKeySequence::Copy))
        return 3;
    if (event->matches(QKeySequence::Cut))
        return 24;
    if (event->matches(QKeySequence::Undo))
        return 26;
    if (event->matches(QKeySequence::Redo))
        return 25;
    if (event->matches(QKeySequence::SelectAll))
        return 1;
    // Its text is a control character, which the printable test below would turn into 0, so it
    // needs its own case to reach the rules.
    if (event->key() == Qt::Key_Backspace)
        return 8;
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl+V gives 22, as 'V' lies 21 after 'A'. That equals the Paste code above, so callers
        // test one value for either way of pasting.
        if (event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
            return static_cast<char32_t>(event->key() - Qt::Key_A + 1);
        return 0;
    }
    const QString text = event->text();
    if (text.isEmpty() || !text[0].isPrint())
        return 0;
    return text.toUcs4().value(0);
}

// Text reaches these edits only by typing and Ctrl+V: no context menu, no drops, no input
// method, no middle-button paste.
void setupFilteredEdit(QLineEdit* edit) {
    // Each of these routes could insert text without a key press, and the filter sits in
    // keyPressEvent.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setAcceptDrops(false);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
}

// QLineEdit pastes the mouse selection when the middle button is released. True tells the caller
// to skip the base handler, which would do that.
bool middleButton(QMouseEvent* event) {
    if (event->button() != Qt::MiddleButton)
        return false;
    event->accept();
    return true;
}

std::string clipboardText() {
    return QApplication::clipboard()->text().toStdString();
}

}  // namespace

// ---- CDailEdit

CDailEdit::CDailEdit(QWidget* parent) : QLineEdit(parent), m_allowed(kDefaultDialChars) {
    setupFilteredEdit(this);
}

void CDailEdit::setAllowedChars(const std::string& chars) {
    m_allowed = chars;
}

void CDailEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (!middleButton(event))
        QLineEdit::mouseReleaseEvent(event);
}

void CDailEdit::keyPressEvent(QKeyEvent* event) {
    const char32_t c = typedChar(event);
    // Keys that type nothing, such as arrows and Delete, skip the rules and keep their normal
    // editing behaviour.
    if (c == 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (!dialCharAccepted(c, m_allowed)) {
        // Accepting a refused key stops it here; an ignored one would travel on to the parent
        // widget.
        event->accept();
        return;
    }
    // A paste is tested twice: code 22 must pass the character rule above before the clipboard
    // text is examined. A rejected text leaves the edit unchanged.
    if (c == 22 && !dialPasteAccepted(clipboardText(), m_allowed)) {
        QMessageBox::warning(
            this, fax::platform::loadString(fax::strid::APP_TITLE).c_str(),
            QString::fromStdString(fax::platform::loadString(fax::strid::PASTED_NUMBER_INVALID)));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---- CUnixUserEdit

CUnixUserEdit::CUnixUserEdit(QWidget* parent) : QLineEdit(parent) {
    setupFilteredEdit(this);
    // Catches what the key filter cannot see, such as deleting the "a" of "a12", which leaves
    // digits in front. setText emits textChanged again, and the comparison ends that recursion
    // once cleaning changes nothing.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        const std::string now = text.toStdString();
        const std::string cleaned = withoutLeadingDigits(now);
        if (cleaned != now)
            setText(QString::fromStdString(cleaned));
    });
}

void CUnixUserEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (!middleButton(event))
        QLineEdit::mouseReleaseEvent(event);
}

void CUnixUserEdit::keyPressEvent(QKeyEvent* event) {
    const char32_t c = typedChar(event);
    if (c == 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The flag says only whether the edit is empty, not where the cursor is. A character typed in
    // front of existing text is not reported as first, so leading digits there are left to the
    // textChanged handler. An unsuitable paste is dropped without a message.
    if (!loginCharAccepted(c, text().isEmpty()) ||
        (c == 22 && !loginPasteAccepted(clipboardText()))) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---- CFaxUserSelEdit

CFaxUserSelEdit::CFaxUserSelEdit(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
}

IFaxUser* CFaxUserSelEdit::directory() const {
    return m_server ? FaxHostHelper::getUserAccess(m_server) : nullptr;
}

void CFaxUserSelEdit::append(const IFaxUser::USER_DATA& user) {
    // The ids decide about the comma for both lists, because a number is never empty while a
    // display name can be. Ids 4 and 9 with names "Ann" and "" give "4,9" and "Ann,".
    if (!m_ids.empty()) {
        m_ids += ',';
        m_names += ',';
    }
    m_ids += std::to_string(user.id);
    m_names += user.displayName;
}

void CFaxUserSelEdit::setUsers(const std::string& list) {
    // The list is a reference and is read after this clear, so a caller must pass a copy, never
    // m_ids itself.
    m_ids.clear();
    m_names.clear();
    IFaxUser* users = directory();
    if (!list.empty()) {
        std::vector<std::string> elements;
        CFaxAppUtils::convertStringToList(list, ',', &elements);
        for (const std::string& element : elements) {
            // The directory takes an empty name for the logged-on user: nobody chose that.
            if (element.empty())
                continue;
            IFaxUser::USER_DATA user;
            if (users)
                users->findUser(element, &user);
            append(user);
        }
    }
    setText(QString::fromStdString(m_names));
}

// Appends to out without clearing it, in the order of the stored ids. The pointers are the
// directory's own entries, and an id with no match in its list is left out.
void CFaxUserSelEdit::getUsers(std::vector<IFaxUser::USER_DATA*>& out) {
    IFaxUser* users = directory();
    std::vector<IFaxUser::USER_DATA*>* list = users ? users->getUserList(false) : nullptr;
    if (!list || m_ids.empty())
        return;
    std::vector<std::string> ids;
    CFaxAppUtils::convertStringToList(m_ids, ',', &ids);
    for (const std::string& id : ids) {
        const int wanted = fax::text::toInt(id);
        for (IFaxUser::USER_DATA* entry : *list)
            if (entry && entry->id == wanted) {
                out.push_back(entry);
                break;
            }
    }
}

std::string CFaxUserSelEdit::getUserName(int id) {
    IFaxUser* users = directory();
    std::vector<IFaxUser::USER_DATA*>* list = users ? users->getUserList(false) : nullptr;
    if (list)
        for (IFaxUser::USER_DATA* entry : *list)
            if (entry && entry->id == id)
                return entry->displayName;
    return {};
}

bool CFaxUserSelEdit::chooseUsers() {
    IFaxUser* users = directory();
    std::vector<IFaxUser::USER_DATA*>* list = users ? users->getUserList(false) : nullptr;
    if (!list)
        return false;
    std::vector<IFaxUser::USER_DATA*> chosenBefore;
    // Has to run before the ids are cleared, since getUsers reads them to find the preselection.
    getUsers(chosenBefore);
    const std::string remembered = m_ids;
    m_ids.clear();
    m_names.clear();
    std::vector<IFaxUser::USER_DATA*> result;
    IFaxUser::SELECT_PARAM param(list);
    param.preselected = &chosenBefore;
    param.chosen = &result;
    param.mode = m_kinds;
    // Adapts the Qt window to the CWnd that the directory's dialog expects. It lives on the stack,
    // for the length of this function.
    struct Parent : CWnd {
        QWidget* w;
        explicit Parent(QWidget* widget) : w(widget) {}
        QWidget* widget() override { return w; }
    } parent(window());
    if (!users->selectUsers(&param, &parent)) {
        // A declined dialog rebuilds ids, names and text from the saved copy. Accepting with
        // nothing chosen instead empties the field and returns true.
        setUsers(remembered);
        return false;
    }
    for (const IFaxUser::USER_DATA* user : result)
        if (user)
            append(*user);
    setText(QString::fromStdString(m_names));
    return true;
}

// ---- CExListBox

CExListBox::CExListBox(QWidget* parent) : QListWidget(parent) {
    setMouseTracking(true);
}

QString CExListBox::toolTipOf(const QString& itemText) {
    if (itemText.size() <= kToolTipChars)
        return itemText;
    int cut = kToolTipChars;
    // Lengths count UTF-16 units. If units 79 and 80 form one character, the cut moves back to 78
    // so that no half character is shown.
    if (itemText[cut - 1].isHighSurrogate())
        --cut;
    return itemText.left(cut);
}

bool CExListBox::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (QListWidgetItem* item = itemAt(help->pos())) {
            // The item's rectangle limits the tip, which disappears when the mouse leaves that
            // row.
            QToolTip::showText(help->globalPos(), toolTipOf(item->text()), viewport(),
                               visualItemRect(item));
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QListWidget::viewportEvent(event);
}

// ---- CFaxComboBox

CFaxComboBox::CFaxComboBox(QWidget* parent) : QComboBox(parent) {}

void CFaxComboBox::showPopup() {
    m_enlarged = true;
    // The base call comes first because it creates and sizes the popup; a resize before it would
    // be lost. The window comparison below keeps the combo box's own window from being resized.
    QComboBox::showPopup();
    // The list is made taller once and stays so: every drop-down has the same height.
    if (QWidget* popup = view() ? view()->window() : nullptr; popup && popup != window())
        popup->resize(popup->width(), popup->height() + kExtraHeight);
}

// ---- CPhoneBookHyperLink

int CPhoneBookHyperLink::openLink(const char* target, int) {
    const std::string link = openableLink(target ? target : "");
    if (link.empty())
        return kShellAccessDenied;
    // Strict parsing leaves a malformed address invalid, so openUrl fails. Any failure to open
    // returns 31, while a target that openableLink turns down, or a null one, returns 5.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(link), QUrl::StrictMode))
               ? kShellSuccess
               : kShellNoAssociation;
}
