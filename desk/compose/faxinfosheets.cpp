/*
 * Fills the property pages of one fax from its record and, for a send job, writes edits back and
 * runs job commands. ShowFaxProperties picks the sheet by the record's origin; a send job is first
 * refreshed, then wrapped in a context that both of its pages share. Data flows from the job into
 * the controls when a page becomes active, and back when it is left while the job's state is
 * kEditableState. Controls are looked up by resource number, and a missing one is skipped.
 */
#include "desk/compose/faxinfosheets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>

#include <ctime>

#include "common/faxfilehelper.h"
#include "common/faxtranslatemsg.h"
#include "desk/compose/sendsheet.h"
#include "desk/framework/windowlinks.h"
#include "desk/libraries/faxfactories.h"
#include "host/faxhosthelper.h"
#include "ifaxconnectconfig.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "ifaxrecvfiledata.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kRecvBasicForm = 115, kRecvAdvancedForm = 116;
constexpr unsigned kJobForm = 121, kJobAdvancedForm = 120;

// Destination fields, enabled together.
constexpr unsigned kDestinationFields[] = {5286, 5298, 5215, 5255, 5349, 5221, 5294};
// Advanced fields, enabled together (the blank-page combo 5186 stays disabled).
constexpr unsigned kAdvancedFields[] = {5203, 5546, 5202, 5545, 5193, 5264, 5267, 5184, 5182, 5250};

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

void setText(const CSheetPage* page, unsigned id, const std::string& text) {
    if (auto* edit = page->control<QLineEdit>(id)) {
        edit->setText(qs(text));
        edit->setCursorPosition(0);
    }
}

// A missing control reads the same as an empty field, so an edit field dropped from a form would
// turn into an empty value in the job.
std::string text(const CSheetPage* page, unsigned id) {
    auto* edit = page->control<QLineEdit>(id);
    return edit ? edit->text().toStdString() : std::string();
}

// One resource string holds the entries, split at "|". An entry's position is the number stored in
// the job, because onKillActive() passes currentIndex() to the setters, so the order of the words
// is part of the data: with "A|B|C", choosing B stores 1.
void fillCombo(QComboBox* combo, unsigned words) {
    if (!combo)
        return;
    combo->clear();
    for (const QString& word : resString(words).split('|'))
        combo->addItem(word.trimmed());
}

void select(QComboBox* combo, int index) {
    if (combo && index >= 0 && index < combo->count())
        combo->setCurrentIndex(index);
}

}  // namespace

// ---- received fax

CFaxRecvInfoSheet::CFaxRecvInfoSheet(IFaxFile* record, QWidget* parent)
    : CFaxPropertySheet(resString(fax::strid::FAX_DETAILS_CAPTION), parent) {
    setObjectName("faxRecvInfoSheet");
    closeOnly();
    addPage(new CFaxRecvInfo01(record));
    addPage(new CFaxRecvInfo02(record));
    start();
}

CFaxRecvInfo01::CFaxRecvInfo01(IFaxFile* record)
    : CSheetPage(kRecvBasicForm, "基本信息"), m_data(FaxFileHelper::getRecvFileProperty(record)) {}

void CFaxRecvInfo01::onInitDialog() {
    if (!m_data)
        return;
    setText(this, 5224, m_data->getFileName());
    setText(this, 5225, m_data->getFileSize());
    setText(this, 5306, m_data->getResolution());
    setText(this, 5290, m_data->getPageLength());
    setText(this, 5350, m_data->getPageWidth());
    setText(this, 5291, m_data->getPages());
    setText(this, 5217, m_data->getDataFormat());
}

CFaxRecvInfo02::CFaxRecvInfo02(IFaxFile* record)
    : CSheetPage(kRecvAdvancedForm, "高级信息"),
      m_data(FaxFileHelper::getRecvFileProperty(record)) {}

void CFaxRecvInfo02::onInitDialog() {
    if (!m_data)
        return;
    setText(this, 5303, m_data->getRecvTime());
    setText(this, 5325, m_data->getRecvDuration());
    setText(this, 5297, m_data->getSignalRate());
    setText(this, 5300, m_data->getReceivingText());
    setText(this, 5219, m_data->getErrorText());
    setText(this, 5340, m_data->getSender());
    setText(this, 5210, m_data->getCallerName());
    setText(this, 5211, m_data->getCallerNumber());
    setText(this, 5289, m_data->getOwner());
    setText(this, 5328, m_data->getSubAddress());
    // One protection value becomes six flags, read and delete for three groups; the table ties
    // each flag to its checkbox.
    const faxsheet::ProtectionBoxes boxes = faxsheet::protectionBoxes(m_data->getProtection());
    const std::pair<unsigned, bool> checks[] = {
        {5098, boxes.adminRead},       {5099, boxes.adminDelete}, {5151, boxes.recipientRead},
        {5152, boxes.recipientDelete}, {5102, boxes.othersRead},  {5103, boxes.othersDelete}};
    for (const auto& [id, on] : checks)
        if (auto* box = control<QCheckBox>(id))
            box->setChecked(on);
}

// ---- sent fax

CFaxSendInfoSheet::CFaxSendInfoSheet(CFaxSendContext* context, QWidget* parent)
    : CFaxPropertySheet(resString(fax::strid::FAX_DETAILS_CAPTION), parent) {
    setObjectName("faxSendInfoSheet");
    closeOnly();
    addPage(new CFaxSendInfo01(context));
    addPage(new CFaxSendInfo02(context));
    start();
}

CFaxSendInfo01::CFaxSendInfo01(CFaxSendContext* context)
    : CSheetPage(kJobForm, "基本信息"), m_context(context) {}

// Hides fields rather than removing them: fill() still writes them and writeDestination() reads
// them back, so a removed field would blank the job's value. The external and password fields are
// treated the same way when the context has no secure fax.
void CFaxSendInfo01::onInitDialog() {
    // Company, location and voice number pass through hidden.
    for (unsigned id : {5215u, 5255u, 5349u, 5478u, 5503u, 5540u})
        if (QWidget* w = control<QWidget>(id))
            w->hide();
    if (!m_context->hasSecureFax())
        for (unsigned id : {5483u, 5221u, 5517u, 5294u})
            if (QWidget* w = control<QWidget>(id))
                w->hide();
    // The action is copied into the handler, which runs after the loop variable is gone. The
    // buttons are connected once here; fill() decides later which of them are visible.
    for (const faxsheet::JobButton& job : faxsheet::kJobButtons)
        if (auto* button = control<QPushButton>(job.id))
            connect(button, &QPushButton::clicked, this,
                    [this, action = job.action] { runAction(action); });
    fill();
}

void CFaxSendInfo01::onSetActive() {
    fill();
}

// Runs at the start, on activation and after a refresh, so it sets states both ways: buttons are
// shown as well as hidden, fields enabled as well as disabled. Without data or a record the page
// stays as it was.
void CFaxSendInfo01::fill() {
    IFaxSendFileData* data = m_context->getSendData();
    IFaxFile* record = m_context->record();
    if (!data || !record)
        return;
    setText(this, 5214, data->getCommId());
    setText(this, 5242, std::to_string(data->getJobId()));
    setText(this, 5237, std::to_string(data->getGroupId()));
    setText(this, 5251, data->getJobType());
    setText(this, 5280, std::to_string(data->getDials()));
    setText(this, 5337, std::to_string(data->getTotalDials()));
    setText(this, 5265, std::to_string(data->getMaxDials()));
    setText(this, 5284, std::to_string(data->getPages()));
    setText(this, 5338, std::to_string(data->getTotalPages()));
    setText(this, 5285, std::to_string(data->getTries()));
    setText(this, 5339, std::to_string(data->getTotalTries()));
    setText(this, 5267, std::to_string(data->getMaxTries()));
    std::string state;
    CFaxTranslateMsg::TranslateSendFaxState(data->getState(), state);
    setText(this, 5326, state);
    setText(this, 5289, data->getOwner());
    setText(this, 5314, data->getSender());
    setText(this, 5212, data->getClient());
    setText(this, 5327, data->getStatus());
    // Reset first so that a job without destinations shows empty fields instead of the previous
    // contents. m_dest is also the base from which writeDestination() starts.
    m_dest = IFaxSendFileData::DEST_DATA();
    if (data->getDestCount() > 0)
        data->getDest(0, &m_dest);
    setText(this, 5286, faxsheet::destinationNumberText(m_dest));
    setText(this, 5298, m_dest.receiver);
    setText(this, 5215, m_dest.company);
    setText(this, 5255, m_dest.location);
    setText(this, 5349, m_dest.voice);
    setText(this, 5221, m_dest.external);
    setText(this, 5294, m_dest.password);

    const unsigned mask = record->getAction();
    // A button appears when its action bit is in the record's mask: with mask 6, an action of 4 is
    // shown (6 & 4 = 4) and an action of 1 is hidden.
    for (const faxsheet::JobButton& job : faxsheet::kJobButtons)
        if (auto* button = control<QPushButton>(job.id))
            button->setVisible((mask & job.action) != 0);
    const bool editable = faxsheet::jobFieldsEditable(mask);
    for (unsigned id : kDestinationFields)
        if (QWidget* w = control<QWidget>(id))
            w->setEnabled(editable);
}

// Starts from m_dest, lays the secondary fields over it and lets readDestination() combine them
// with the number and receiver. The job's list is changed after that check, so a refused entry
// leaves the job as it was. A job without data also gives false, but no message.
bool CFaxSendInfo01::writeDestination() {
    IFaxSendFileData* data = m_context->getSendData();
    if (!data)
        return false;
    IFaxSendFileData::DEST_DATA kept = m_dest;
    kept.company = text(this, 5215);
    kept.location = text(this, 5255);
    kept.voice = text(this, 5349);
    kept.external = text(this, 5221);
    kept.password = text(this, 5294);
    IFaxSendFileData::DEST_DATA dest;
    if (!faxsheet::readDestination(text(this, 5286), text(this, 5298), kept, dest)) {
        QMessageBox::warning(this, window()->windowTitle(),
                             resString(fax::strid::FAX_NUMBER_MISSING));
        return false;
    }
    data->clearDests();
    data->addDest(dest);
    m_dest = dest;
    return true;
}

// In other states nothing is written, and leaving the page succeeds even when the number is blank.
bool CFaxSendInfo01::onKillActive() {
    IFaxSendFileData* data = m_context->getSendData();
    if (!data || data->getState() != faxsheet::kEditableState)
        return true;
    return writeDestination();
}

bool CFaxSendInfo01::refresh() {
    if (!runRecordAction(m_context->record(), IFaxFolder::FILE_REFRESH, window()))
        return false;
    fill();
    return true;
}

// Resubmit and release write the destination first, so a blank number stops them before they
// start. The closing refresh() brings the new state and buttons onto the page, and replaces typed
// text that was not written. A false result can also mean that the action ran and the refresh
// failed.
bool CFaxSendInfo01::runAction(unsigned action) {
    if (action == IFaxFolder::FILE_REFRESH)
        return refresh();
    if ((action == IFaxFolder::FILE_RESUBMIT || action == IFaxFolder::FILE_RELEASE) &&
        !writeDestination())
        return false;
    return runRecordAction(m_context->record(), action, window()) && refresh();
}

// The two limits live in members from here on: onSetActive() shows them and onKillActive() stores
// what was typed, so a refresh on the other page does not change what this page shows for them.
CFaxSendInfo02::CFaxSendInfo02(CFaxSendContext* context)
    : CSheetPage(kJobAdvancedForm, "高级设置"), m_context(context) {
    if (IFaxSendFileData* data = context->getSendData()) {
        m_maxDials = data->getMaxDials();
        m_maxTries = data->getMaxTries();
    }
}

void CFaxSendInfo02::onInitDialog() {
    fillCombo(control<QComboBox>(5193), fax::strid::PRIORITY_WORDS);
    fillCombo(control<QComboBox>(5184), fax::strid::NOTIFY_WORDS);
    fillCombo(control<QComboBox>(5186), fax::strid::PAGE_CHOP_WORDS);
    for (unsigned id : {5264u, 5267u})
        if (auto* edit = control<QLineEdit>(id))
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    // The list is kept because the combo shows names while the job stores values; onKillActive()
    // turns the chosen index back into values[index].
    m_lines = faxsheet::lineChoices(m_context->getConnectConfig());
    if (auto* lines = control<QComboBox>(5182)) {
        for (const std::string& name : m_lines.names)
            lines->addItem(qs(name));
        IFaxSendFileData* data = m_context->getSendData();
        select(lines, m_lines.selectionFor(data ? data->getModem() : std::string()));
    }
    // The first fill comes after the combos have their entries, since select() ignores an index
    // beyond the list.
    onSetActive();
}

void CFaxSendInfo02::onSetActive() {
    IFaxSendFileData* data = m_context->getSendData();
    IFaxFile* record = m_context->record();
    if (!data || !record)
        return;
    // A send time of 0 is shown as the current time. The job stores its end as a span after the
    // send time: a send time of 1000 with a kill time of 3600 gives up at 4600.
    const std::int64_t sendTime = data->getSendTime() != 0
                                      ? data->getSendTime()
                                      : static_cast<std::int64_t>(std::time(nullptr));
    const QDateTime send = QDateTime::fromSecsSinceEpoch(sendTime);
    const QDateTime giveUp = QDateTime::fromSecsSinceEpoch(sendTime + data->getKillTime());
    if (auto* date = control<QDateEdit>(5203))
        date->setDate(send.date());
    if (auto* time = control<QTimeEdit>(5546))
        time->setTime(send.time());
    if (auto* date = control<QDateEdit>(5202))
        date->setDate(giveUp.date());
    if (auto* time = control<QTimeEdit>(5545))
        time->setTime(giveUp.time());
    setText(this, 5264, std::to_string(m_maxDials));
    setText(this, 5267, std::to_string(m_maxTries));
    setText(this, 5250, data->getJobTag());
    select(control<QComboBox>(5186), data->getPageChop());
    select(control<QComboBox>(5193), data->getPriorityClass());
    select(control<QComboBox>(5184), data->getNotify());

    const bool editable = faxsheet::jobFieldsEditable(record->getAction());
    for (unsigned id : kAdvancedFields)
        if (QWidget* w = control<QWidget>(id))
            w->setEnabled(editable);
    // A line list without a choice stays disabled.
    if (auto* lines = control<QComboBox>(5182); lines && !m_lines.choosable())
        lines->setEnabled(false);
    // The priority and the line list are handled after the loop, which enables both along with the
    // other fields; placed earlier, their own rules would be overwritten.
    IFaxConnectConfig* account = m_context->getConnectConfig();
    if (auto* priority = control<QComboBox>(5193))
        priority->setEnabled(faxsheet::priorityEditable(account, editable, data->getOwner()));
}

bool CFaxSendInfo02::onKillActive() {
    IFaxSendFileData* data = m_context->getSendData();
    if (!data || data->getState() != faxsheet::kEditableState)
        return true;
    // Date and time sit in separate controls and are joined as local time, matching the local
    // conversion in onSetActive().
    auto localTime = [this](unsigned dateId, unsigned timeId) {
        auto* date = control<QDateEdit>(dateId);
        auto* time = control<QTimeEdit>(timeId);
        return QDateTime(date ? date->date() : QDate(), time ? time->time() : QTime())
            .toSecsSinceEpoch();
    };
    const std::int64_t send = localTime(5203, 5546);
    data->setSendTime(send);
    data->setKillTime(faxsheet::killSeconds(send, localTime(5202, 5545)));
    m_maxDials = fax::text::toInt(text(this, 5264));
    m_maxTries = fax::text::toInt(text(this, 5267));
    data->setMaxDials(m_maxDials);
    data->setMaxTries(m_maxTries);
    data->setJobTag(text(this, 5250));
    // Index -1 means that nothing is chosen, and the job then keeps the value it had.
    if (auto* c = control<QComboBox>(5193); c && c->currentIndex() >= 0)
        data->setPriorityClass(c->currentIndex());
    if (auto* c = control<QComboBox>(5184); c && c->currentIndex() >= 0)
        data->setNotify(c->currentIndex());
    if (auto* c = control<QComboBox>(5186); c && c->currentIndex() >= 0)
        data->setPageChop(c->currentIndex());
    if (auto* c = control<QComboBox>(5182);
        c && c->currentIndex() >= 0 &&
        static_cast<std::size_t>(c->currentIndex()) < m_lines.values.size())
        data->setModem(m_lines.values[static_cast<std::size_t>(c->currentIndex())]);
    return true;
}

// ---- opening

void ShowFaxProperties(IFaxFile* record, QWidget* parent) {
    if (!record)
        return;
    const int origin = record->getOrigin();
    if (origin == IFaxFile::ORIGIN_RECEIVED) {
        CFaxRecvInfoSheet sheet(record, parent);
        sheet.exec();
        return;
    }
    if (origin != IFaxFile::ORIGIN_OFFLINE_SEND && origin != IFaxFile::ORIGIN_SERVER_SEND)
        return;
    if (!runRecordAction(record, IFaxFolder::FILE_REFRESH, parent))
        return;
    // The server node whose account the record belongs to.
    IFaxFolder* server = nullptr;
    // The record leads to an account, but the context takes a folder node, so the root's children
    // are compared by account until the first match. Without an account, a root or a match, server
    // stays null.
    if (IFaxConnectConfig* account = FindFileConnectConfig(record)) {
        IFaxFolder* root = GetServerFactoryFolder();
        const int count = root ? root->getChildCount() : 0;
        for (int i = 0; i < count && !server; ++i) {
            IFaxFolder* node = root->getChild(static_cast<unsigned>(i));
            if (node && FaxHostHelper::getConnectConifg(node) == account)
                server = node;
        }
    }
    // Declared before the sheet so that it is destroyed after it: the pages hold a plain pointer
    // to the context.
    CFaxSendContext context(record, nullptr, server, CFaxSendContext::BorrowsRecord);
    CFaxSendInfoSheet sheet(&context, parent);
    sheet.exec();
}

void LinkFaxProperties() {
    // The shared pointer is held by value for the whole modal call, which keeps the record alive
    // while the sheets use it as a plain pointer.
    faxWindowLinks().faxProperties = [](QWidget* parent, std::shared_ptr<IFaxFile> record) {
        ShowFaxProperties(record.get(), parent);
    };
}
