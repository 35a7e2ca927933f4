/*
 * Supplies three further pages of the send sheet: dialling limits, priority and line; cover
 * details; and forwarding to an internal user. Each page fills its controls in onInitDialog and
 * writes them back in applyPage, which succeeds without touching anything if the page was never
 * created. The first two store into the job, the third into the context's flow destination. The
 * line list is filled at once but stays hidden until a background task has found that the
 * account's user has id 0. LinkSendSheetPages registers the functions that build the pages.
 */
#include "desk/compose/sendoptionpages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

#include "desk/compose/sendpagepreview.h"
#include "desk/controls/inputcontrols.h"
#include "desk/framework/messageboxx.h"
#include "desk/framework/worktask.h"
#include "desk/libraries/faxfactories.h"
#include "host/faxhosthelper.h"
#include "ifaxconnectconfig.h"
#include "ifaxsendfiledata.h"
#include "ifaxuser.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

// The flags of ConnectServer that refresh the server's status.
constexpr int kRefreshStatus = 4;
// Units, departments, users and groups, one entry at a time.
constexpr int kReceiverKinds = 0xF00;

// Splits one resource string into combo entries. Their order carries meaning, because the pages
// store the index and not the word.
QStringList pageWords(unsigned id) {
    return QString::fromStdString(fax::platform::loadString(id)).split('|');
}

// Clearing first keeps a second call from doubling the entries; a missing combo is ignored.
void fillCombo(QComboBox* combo, const QStringList& items) {
    if (!combo)
        return;
    combo->clear();
    combo->addItems(items);
}

// When the box is missing, the fallback lets the caller keep the value it already had.
int spinValue(const QSpinBox* box, int fallback) {
    return box ? box->value() : fallback;
}

}  // namespace

// ---- CFaxSendOptionParam

CFaxSendOptionParam::CFaxSendOptionParam(CFaxSendSheet& sheet)
    : CSendSheetPage(130, "高级", &sheet), m_sheet(sheet) {
    // Without a job the two limits keep the defaults of their members.
    if (IFaxSendFileData* data = context()->getSendData()) {
        m_maxDials = sendpages::shownLimit(data->getMaxDials());
        m_maxTries = sendpages::shownLimit(data->getMaxTries());
    }
    m_saveAsDefault = context()->saveAsDefault != 0;
}

// Defined here, where worktask.h has made CWorkTask complete, as the unique_ptr in m_work needs
// for deleting it.
CFaxSendOptionParam::~CFaxSendOptionParam() = default;

void CFaxSendOptionParam::onInitDialog() {
    IFaxSendFileData* data = context()->getSendData();
    auto* priority = control<QComboBox>(5193);
    fillCombo(priority, pageWords(fax::strid::PRIORITY_WORDS));
    if (priority) {
        // Without the right to choose, the combo shows entry 0 and is locked, and applyPage then
        // writes class 0 to the job.
        const bool mayChoose = context()->hasRight(IFaxConnectConfig::RIGHT_SEND_PRIORITY);
        priority->setCurrentIndex(mayChoose && data ? data->getPriorityClass() : 0);
        priority->setEnabled(mayChoose);
    }
    auto* quality = control<QComboBox>(5190);
    fillCombo(quality, pageWords(fax::strid::FAX_QUALITY_WORDS));
    IFaxSendFileData::IAttachFile* attach = data ? data->getAttachFile() : nullptr;
    if (quality) {
        quality->setCurrentIndex(attach && attach->getFine() ? 1 : 0);
        quality->setEnabled(false);  // the attachment list never lets the resolution change
    }

    // The line list is the built-in administrator's only: it shows once the directory says so.
    showLines(false);
    // Filled before the check has finished, so that applyPage has a line selection matching the
    // job even while the list is hidden.
    fillLines();
    IFaxFolder* server = context()->getServer();
    m_work = std::make_unique<CWorkTask>();
    // The work function captures only the server pointer. The page's widgets are touched in the
    // result callback alone.
    m_work->start(
        [server](std::stop_token) {
            IFaxConnectConfig* account = FaxHostHelper::getConnectConifg(server);
            IFaxUser* users = FaxHostHelper::getUserAccess(server);
            if (!account || !users)
                return false;
            IFaxConnectConfig::ACCOUNT_DATA login;
            account->getAccountData(login);
            IFaxUser::USER_DATA me;
            // Looks up the account's own login in the user directory; only id 0 counts as the
            // administrator. A user with id 7, or a failed lookup, returns false and the lines
            // stay hidden.
            if (!users->getUserByName(login.login, &me) || me.id != 0)
                return false;
            ConnectServer(server, kRefreshStatus);  // a failed refresh keeps the last status
            return true;
        },
        CWorkReceiver(this),
        [this](bool admin) {
            // Set for either result and before the signal, so a slot of adminCheckDone already
            // sees the check as finished.
            m_adminChecked = true;
            if (admin) {
                // Read again because the refresh of the server may have changed the lines since
                // the first filling.
                fillLines();
                showLines(true);
            }
            emit adminCheckDone();
        });

    if (auto* dials = control<QSpinBox>(5264))
        dials->setValue(m_maxDials);
    if (auto* tries = control<QSpinBox>(5267))
        tries->setValue(m_maxTries);
    if (auto* hours = control<QSpinBox>(5308))
        hours->setValue(m_timeoutHours);
    if (auto* keep = control<QCheckBox>(5156))
        keep->setChecked(m_saveAsDefault);
}

void CFaxSendOptionParam::showLines(bool shown) {
    for (const char* name : {"c5182", "l5669"})
        if (auto* w = form()->findChild<QWidget*>(name))
            w->setVisible(shown);
}

// Rebuilds the choices from the connection settings and selects the one that fits the job's modem,
// or the first without a job. m_lines is kept because applyPage turns the combo index back into a
// modem value.
void CFaxSendOptionParam::fillLines() {
    m_lines = faxsheet::lineChoices(context()->getConnectConfig());
    auto* combo = control<QComboBox>(5182);
    if (!combo)
        return;
    combo->clear();
    for (const std::string& name : m_lines.names)
        combo->addItem(QString::fromStdString(name));
    IFaxSendFileData* data = context()->getSendData();
    combo->setCurrentIndex(data ? m_lines.selectionFor(data->getModem()) : 0);
    combo->setEnabled(m_lines.choosable());
}

bool CFaxSendOptionParam::applyPage() {
    IFaxSendFileData* data = context()->getSendData();
    // A page that was never opened must not hold up the sheet, so it reports success and leaves
    // the job's values alone.
    if (!created() || !data)
        return true;
    m_maxDials = spinValue(control<QSpinBox>(5264), m_maxDials);
    m_maxTries = spinValue(control<QSpinBox>(5267), m_maxTries);
    m_timeoutHours = spinValue(control<QSpinBox>(5308), m_timeoutHours);
    // An empty combo has index -1, which is raised to 0.
    if (auto* priority = control<QComboBox>(5193))
        data->setPriorityClass(std::max(0, priority->currentIndex()));
    data->setKillTime(sendpages::killSeconds(m_timeoutHours));
    data->setMaxDials(m_maxDials);
    data->setMaxTries(m_maxTries);
    auto* quality = control<QComboBox>(5190);
    // The combo is locked, so this writes back the resolution that onInitDialog showed: index 1 is
    // fine, anything else is not.
    if (IFaxSendFileData::IAttachFile* attach = data->getAttachFile(); attach && quality)
        attach->setFine(quality->currentIndex() == 1 ? 1 : 0);
    auto* line = control<QComboBox>(5182);
    const int chosen = line ? line->currentIndex() : -1;
    // The index is checked before the cast to size_t. With no selection (-1) or no matching value
    // the job keeps its modem.
    if (chosen >= 0 && chosen < static_cast<int>(m_lines.values.size()))
        data->setModem(m_lines.values[static_cast<std::size_t>(chosen)]);
    if (auto* keep = control<QCheckBox>(5156))
        m_saveAsDefault = keep->isChecked();
    // Kept in the context, where the constructor of a later page reads it again.
    context()->saveAsDefault = m_saveAsDefault ? 1 : 0;
    return true;
}

// ---- CFaxSendOptionCover

namespace {

// The order must match the values array in onInitDialog, which pairs the two by position: 5226
// gets the company, 5213 the comments.
constexpr unsigned kCoverFields[] = {5226, 5227, 5228, 5223, 5260, 5304, 5213};

}  // namespace

CFaxSendOptionCover::CFaxSendOptionCover(CFaxSendSheet& sheet)
    : CSendSheetPage(128, "封面信息", &sheet), m_sheet(sheet) {}

void CFaxSendOptionCover::onInitDialog() {
    IFaxSendFileData* data = m_sheet.context()->getSendData();
    auto* use = control<QCheckBox>(5163);
    if (!data || !use)
        return;
    use->setChecked(data->isCover());
    const std::string values[] = {
        data->getFromCompany(), data->getFromLocation(), data->getFromVoice(), data->getFaxNumber(),
        data->getNotifyAddr(),  data->getRegarding(),    data->getComments()};
    for (std::size_t i = 0; i < std::size(kCoverFields); ++i)
        if (auto* edit = control<QLineEdit>(kCoverFields[i]))
            edit->setText(QString::fromStdString(values[i]));
    // The box was checked before the signal was connected, so the first state has to be applied by
    // hand.
    enableFields(use->isChecked());
    connect(use, &QCheckBox::toggled, this, &CFaxSendOptionCover::enableFields);
}

void CFaxSendOptionCover::enableFields(bool on) {
    for (unsigned id : kCoverFields)
        if (auto* edit = control<QLineEdit>(id))
            edit->setEnabled(on);
    // The cover choice is a combo box, so it can't be in the list of line edits and is switched
    // separately.
    if (auto* cover = control<QComboBox>(5172))
        cover->setEnabled(on);
}

// The texts are stored even when the cover is switched off; disabling a field doesn't empty it.
bool CFaxSendOptionCover::applyPage() {
    IFaxSendFileData* data = m_sheet.context()->getSendData();
    if (!created() || !data)
        return true;
    auto text = [this](unsigned id) {
        auto* edit = control<QLineEdit>(id);
        return edit ? edit->text().toStdString() : std::string();
    };
    if (auto* use = control<QCheckBox>(5163))
        data->setCover(use->isChecked());
    data->setFromCompany(text(5226));
    data->setFromLocation(text(5227));
    data->setFromVoice(text(5228));
    data->setFaxNumber(text(5223));
    data->setNotifyAddr(text(5260));
    data->setRegarding(text(5304));
    data->setComments(text(5213));
    return true;
}

// ---- CFaxSendOptionFlow

CFaxSendOptionFlow::CFaxSendOptionFlow(CFaxSendSheet& sheet)
    : CSendSheetPage(184, "内部转发信息", &sheet), m_sheet(sheet) {}

void CFaxSendOptionFlow::onInitDialog() {
    // The read-only receiver field becomes the user picker's edit.
    m_receiver = replaceResControl<CFaxUserSelEdit, QLineEdit>(form(), 5298);
    if (m_receiver) {
        m_receiver->setReadOnly(true);
        // Limits what the picker offers to the kinds named in kReceiverKinds.
        m_receiver->setEntryKinds(kReceiverKinds);
    }
    // The states must be in the combo before putValues runs, since that checks the stored index
    // against their count.
    fillCombo(control<QComboBox>(5178), pageWords(fax::strid::FLOW_STATE_WORDS));
    if (auto* choose = control<QPushButton>(5072))
        connect(choose, &QPushButton::clicked, this, &CFaxSendOptionFlow::chooseReceiver);
    putValues();
}

// Shows m_values in the controls and overwrites what was typed there, so a caller that wants to
// keep typed text must save it first.
void CFaxSendOptionFlow::putValues() {
    if (!created())
        return;
    if (m_receiver)
        m_receiver->setText(QString::fromStdString(m_values.receiverName));
    if (auto* remarks = control<QLineEdit>(5335))
        remarks->setText(QString::fromStdString(m_values.remarks));
    // An index past the end selects nothing: with three states, 2 is selected and 3 becomes -1.
    if (auto* state = control<QComboBox>(5178))
        state->setCurrentIndex(m_values.stateIndex < state->count() ? m_values.stateIndex : -1);
}

// Mixes two sources: remarks and state come from the controls, the receiver from m_values, because
// its field is read-only and shows just the name.
CFaxSendOptionFlow::Values CFaxSendOptionFlow::values() const {
    Values v = m_values;
    if (!created())
        return v;
    if (auto* remarks = control<QLineEdit>(5335))
        v.remarks = remarks->text().toStdString();
    if (auto* state = control<QComboBox>(5178))
        v.stateIndex = state->currentIndex();
    return v;
}

// Before the page is created the values are only stored; putValues shows them at the end of
// onInitDialog.
void CFaxSendOptionFlow::setValues(const Values& values) {
    m_values = values;
    putValues();
}

void CFaxSendOptionFlow::chooseReceiver() {
    if (!m_receiver)
        return;
    // Set on each call, because the sending account may have changed since the last one.
    m_receiver->setFolder(m_sheet.context()->getServer());
    if (!m_receiver->chooseUsers())
        return;
    // Brings the sheet back to the front after the picker has closed.
    m_sheet.raise();
    m_sheet.activateWindow();
    std::vector<IFaxUser::USER_DATA*> chosen;
    m_receiver->getUsers(chosen);
    // Only the first user picked is used; further ones are ignored.
    if (chosen.empty() || !chosen.front())
        return;
    // Typed remarks and the chosen state are saved into m_values first, or the putValues call
    // below would replace them with older ones.
    const Values shown = values();
    m_values.remarks = shown.remarks;
    m_values.stateIndex = shown.stateIndex;
    m_values.receiverId = std::to_string(chosen.front()->id);
    m_values.receiverLogin = chosen.front()->name;
    m_values.receiverName = chosen.front()->displayName;
    putValues();
}

bool CFaxSendOptionFlow::applyPage() {
    if (!created())
        return true;
    auto* state = control<QComboBox>(5178);
    const std::string stateText = state ? state->currentText().toStdString() : std::string();
    const Values shown = values();
    // Receiver and state are both required, and blanks alone count as empty. A combo without a
    // selection gives an empty text and so fails here too.
    if (fax::text::trim(m_values.receiverLogin).empty() || fax::text::trim(stateText).empty()) {
        CMessageBoxX(fax::platform::loadString(fax::strid::FLOW_INCOMPLETE), nullptr,
                     MB_OK | MB_ICONWARNING, nullptr, 0)
            .DoModal();
        m_sheet.raise();
        return false;
    }
    // Stored only after the check, so a refused page leaves m_values and the flow destination
    // unchanged.
    m_values.remarks = shown.remarks;
    m_values.stateIndex = shown.stateIndex;
    IFaxFlowFileData::DEST_DATA* forward = m_sheet.context()->flowDest();
    forward->commitText = m_values.receiverId;
    forward->receiverId = m_values.receiverLogin;
    forward->receiverName = m_values.receiverName;
    // The note is built from the remarks and the state's visible word, not from its index.
    forward->note = sendpages::tagline(m_values.remarks, stateText);
    return true;
}

// ---- the makers

void LinkSendSheetPages() {
    // The makers are shared by reference, so assigning them here changes what later callers of
    // sendSheetPageMakers get. Calling this twice only sets the same functions again.
    SendSheetPageMakers& makers = sendSheetPageMakers();
    makers.advanced = [](CFaxSendSheet& sheet) { return new CFaxSendOptionParam(sheet); };
    makers.flow = [](CFaxSendSheet& sheet) { return new CFaxSendOptionFlow(sheet); };
    makers.preview = [](CFaxSendSheet& sheet) { return new CFaxSendPagePreview(sheet); };
}
