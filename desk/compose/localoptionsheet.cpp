/*
 * Shows the user's fax preferences on three pages and writes the changes back to one shared
 * IFaxOptionConfig. Each page copies options into members in its constructor, moves them into its
 * controls once the form is up, and reads them back through readFields, which on the sending and
 * run-mode pages also checks the numbers. The option setters are called only from the pages' onOK,
 * so until then an edit lives in members and controls. The personal and sending pages change
 * different fields of the same send record. LinkLocalOptions installs the function that opens the
 * sheet and reports whether the run-mode page was applied.
 */
#include "desk/compose/localoptionsheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

#include "desk/compose/faxsheetrules.h"
#include "desk/framework/windowlinks.h"
#include "desk/libraries/faxfactories.h"
#include "iconfigfactory.h"
#include "ifaxoptionconfig.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kPersonForm = 156, kSendForm = 155, kStartForm = 119;
constexpr unsigned kOptionsIcon = 2115;
// The choices in these combos have no members in the sending page: they stay in the controls from
// onInitDialog until onOK reads them.
constexpr unsigned kQualityCombo = 5190, kNotifyCombo = 5184, kPageChopCombo = 5186;
// The boxes whose state lives in their controls only.
constexpr std::pair<unsigned, bool (IFaxOptionConfig::*)()> kHeldBoxes[] = {
    {5113, &IFaxOptionConfig::getAutoSaveReceiveRotatle},
    {5109, &IFaxOptionConfig::getAutoForwardToFlo},
    {5110, &IFaxOptionConfig::getCancelVersionAlert},
    {5662, &IFaxOptionConfig::getForceSentRecv},
    {5146, &IFaxOptionConfig::getDelRecvFile},
};
// The archive group, shown only beside the transfer program.
constexpr unsigned kArchiveGroup[] = {5475, 5542, 5106, 5107};

// A control the form lacks reads as empty text, the same as a field the user has emptied.
std::string fieldText(const CSheetPage* page, unsigned id) {
    auto* edit = page->control<QLineEdit>(id);
    return edit ? edit->text().toStdString() : std::string();
}

void setField(const CSheetPage* page, unsigned id, const QString& text) {
    if (auto* edit = page->control<QLineEdit>(id))
        edit->setText(text);
}

// A missing box reads as unticked, so a page that stores the result stores false.
bool checked(const CSheetPage* page, unsigned id) {
    auto* box = page->control<QCheckBox>(id);
    return box && box->isChecked();
}

void setChecked(const CSheetPage* page, unsigned id, bool on) {
    if (auto* box = page->control<QCheckBox>(id))
        box->setChecked(on);
}

// Splits one resource string into entries, so the stored option is the position of a word in that
// string. With "a | b | c", 2 selects "c", while 3 or -1 selects nothing and leaves the combo on
// its first entry.
void fillOptionCombo(QComboBox* combo, unsigned words, int selected) {
    if (!combo)
        return;
    combo->clear();
    for (const QString& word : resString(words).split('|'))
        combo->addItem(word.trimmed());
    if (selected >= 0 && selected < combo->count())
        combo->setCurrentIndex(selected);
}

// Reads one integer field into value; a refusal is told (when asked) and focuses the field.
bool readIntegerField(CSheetPage* page, const char* key, int& value, bool tell,
                      const std::function<void(const std::string&)>& refuse) {
    // The key must name an entry of integerFields: the entry gives both the control to read and
    // the range to check, and it is used at once.
    const faxsheet::IntegerField* field = faxsheet::integerField(key);
    const faxsheet::FieldRead read = faxsheet::readInteger(fieldText(page, field->control), *field);
    // The caller's value changes only after the check has passed. With 5 held and "abc" in the
    // field, the result is false and the value stays 5.
    if (!read.value) {
        if (tell) {
            refuse(read.refusal);
            if (auto* edit = page->control<QLineEdit>(field->control))
                edit->setFocus();
        }
        return false;
    }
    value = static_cast<int>(*read.value);
    return true;
}

}  // namespace

// ---- personal information

CLocalOptionPersonPage::CLocalOptionPersonPage(IFaxOptionConfig* options)
    : CSheetPage(kPersonForm, "个人信息"), m_options(options) {
    IFaxOptionConfig::CFaxSendOptionData data;
    m_options->getSendOptionData(data);
    m_name = data.sender;
    m_mail = data.notifyAddress;
}

void CLocalOptionPersonPage::onInitDialog() {
    setField(this, 5279, QString::fromStdString(m_name));
    setField(this, 5260, QString::fromStdString(m_mail));
}

void CLocalOptionPersonPage::readFields() {
    m_name = fieldText(this, 5279);
    m_mail = fieldText(this, 5260);
}

// Any text is accepted as name and address, so nothing here can hold the user on the page.
bool CLocalOptionPersonPage::onKillActive() {
    readFields();
    return true;
}

void CLocalOptionPersonPage::onOK() {
    readFields();
    // The record is fetched again instead of being kept from the constructor, because the sending
    // page's onOK stores into the same record. Writing back an old copy would undo the numbers and
    // combo choices saved there.
    IFaxOptionConfig::CFaxSendOptionData data;
    m_options->getSendOptionData(data);
    data.notifyAddress = m_mail;
    data.sender = m_name;
    m_options->setSendOptionData(data);
}

// ---- sending

CLocalOptionSendPage::CLocalOptionSendPage(IFaxOptionConfig* options)
    : CSheetPage(kSendForm, "传真发送"), m_options(options) {
    IFaxOptionConfig::CFaxSendOptionData data;
    m_options->getSendOptionData(data);
    m_killTime = data.killTime;
    m_maxDials = data.maxDials;
    m_maxTries = data.maxTries;
    m_receiveCount = data.receiveCount;
    m_sendInterval = data.sendInterval;
    m_resentDelete = m_options->getResentDelSourceFile();
}

void CLocalOptionSendPage::onInitDialog() {
    IFaxOptionConfig::CFaxSendOptionData data;
    m_options->getSendOptionData(data);
    fillOptionCombo(control<QComboBox>(kNotifyCombo), fax::strid::NOTIFY_WORDS, data.notify);
    fillOptionCombo(control<QComboBox>(kQualityCombo), fax::strid::FAX_QUALITY_WORDS, data.fine);
    fillOptionCombo(control<QComboBox>(kPageChopCombo), fax::strid::PAGE_CHOP_WORDS, data.pageChop);
    setField(this, 5412, QString::fromStdString(m_options->getAddrSplitSign()));
    setField(this, 5252, QString::fromStdString(m_options->getAutoFolder()));
    setChecked(this, 5618, m_options->getAutoFolderSend());
    if (auto* browse = control<QPushButton>(5031))
        connect(browse, &QPushButton::clicked, this, [this] {
            setWatchedFolder(QFileDialog::getExistingDirectory(this, QString()).toStdString());
        });
    // The controls must be filled before they are read back: readFields takes its numbers from the
    // field texts, not from the members.
    showFields();
    // A stored value out of its range is told at once.
    readFields(true);
}

// Changes only the field; the folder reaches the options when onOK reads that field.
void CLocalOptionSendPage::setWatchedFolder(const std::string& folder) {
    setField(this, 5252, QString::fromStdString(faxsheet::folderWithSlash(folder)));
}

void CLocalOptionSendPage::showFields() {
    setField(this, 5253, QString::number(m_killTime));
    setField(this, 5264, QString::number(m_maxDials));
    setField(this, 5267, QString::number(m_maxTries));
    setField(this, 5263, QString::number(m_receiveCount));
    setField(this, 5567, QString::number(m_sendInterval));
    setChecked(this, 5667, m_resentDelete);
}

// Members are updated one by one, so a refusal leaves a partial result. If MaxDial is refused,
// m_receiveCount and m_sendInterval are already new, while m_maxDials, m_maxTries, m_killTime and
// m_resentDelete keep their former values.
bool CLocalOptionSendPage::readFields(bool tell) {
    // Hands the page's own refuse to the free function readIntegerField. The "this->" is required,
    // since the local name hides the member.
    auto refuse = [this](const std::string& text) { this->refuse(text); };
    // Every field is read, the hidden give-up hours too; the first refusal stops.
    if (!readIntegerField(this, "MaxRecvNums", m_receiveCount, tell, refuse) ||
        !readIntegerField(this, "SENDTIMESPACE", m_sendInterval, tell, refuse) ||
        !readIntegerField(this, "MaxDial", m_maxDials, tell, refuse) ||
        !readIntegerField(this, "MaxTries", m_maxTries, tell, refuse) ||
        !readIntegerField(this, "KillTime", m_killTime, tell, refuse))
        return false;
    m_resentDelete = checked(this, 5667);
    return true;
}

bool CLocalOptionSendPage::onKillActive() {
    return readFields(true);
}

void CLocalOptionSendPage::onOK() {
    // Nothing is told at this point; for a refused field the last accepted number is the one
    // stored below.
    readFields(false);
    m_options->setAddrSplitSign(fieldText(this, 5412));
    m_options->setAutoFolder(fieldText(this, 5252));
    m_options->setAutoFolderSend(checked(this, 5618));
    IFaxOptionConfig::CFaxSendOptionData data;
    m_options->getSendOptionData(data);
    data.killTime = m_killTime;
    data.maxDials = m_maxDials;
    data.maxTries = m_maxTries;
    data.receiveCount = m_receiveCount;
    data.sendInterval = m_sendInterval;
    // The pointers lead into data, so the picks must be written before setSendOptionData. A combo
    // that is missing or has no current entry (index -1) keeps the value just fetched.
    const std::pair<unsigned, int*> combos[] = {{kQualityCombo, &data.fine},
                                                {kNotifyCombo, &data.notify},
                                                {kPageChopCombo, &data.pageChop}};
    for (const auto& [id, value] : combos)
        if (auto* combo = control<QComboBox>(id); combo && combo->currentIndex() >= 0)
            *value = combo->currentIndex();
    m_options->setSendOptionData(data);
    m_options->setResentDelSourceFile(m_resentDelete);
}

// ---- run mode

CLocalOptionStartPage::CLocalOptionStartPage(IFaxOptionConfig* options)
    : CSheetPage(kStartForm, "运行方式"), m_options(options) {
    m_autoRun = m_options->isAutoRun();
    m_miniToTray = m_options->getMiniToTray();
    m_noSplash = m_options->getDisableSplash();
    m_interval = m_options->getAutoCheckTime();
    // The auto-check tick has no option of its own: an interval of 0 stands for off. An interval
    // of 30 with a nonzero archive time ticks both boxes, while an interval of 0 clears both
    // whatever the archive time is.
    m_autoCheck = m_interval != 0;
    m_archive = m_interval > 0 && m_options->getAutoArchiveTime() != 0;
    m_archiveDelete = m_archive && m_options->getAutoArchiveDel();
    m_repeat = m_options->getCycleFaxAwoke();
    m_reminderStays = m_options->getNotifyByDlg();
    m_repeatSeconds = m_options->getCycleAwokeMinute();
    m_sound = m_options->getCycleAwokeWavFile();
    m_archiveCount = m_options->getMoveToSubFolderFileCount();
}

void CLocalOptionStartPage::onInitDialog() {
    // The clicked signal follows a click by the user but not setChecked, so showFields can set
    // these boxes from inside the handlers without starting them again.
    if (auto* box = control<QCheckBox>(5108))
        connect(box, &QCheckBox::clicked, this, [this] { onAutoCheck(); });
    if (auto* box = control<QCheckBox>(5106))
        connect(box, &QCheckBox::clicked, this, [this] { onArchiveCheck(); });
    if (auto* browse = control<QPushButton>(5031))
        connect(browse, &QPushButton::clicked, this, [this] {
            setSoundFile(
                QFileDialog::getOpenFileName(this, QString(), QString(), "wav files (*.wav)")
                    .toStdString());
        });
    // Set once: a change not yet applied survives leaving the page and coming back.
    for (const auto& [id, get] : kHeldBoxes)
        setChecked(this, id, (m_options->*get)());
    showFields();
}

void CLocalOptionStartPage::enable(unsigned id, bool on) {
    if (QWidget* w = control<QWidget>(id))
        w->setEnabled(on);
}

// Writes the members over whatever the controls hold. The click handlers therefore call readFields
// first, or text typed since the last read would be lost. The boxes of kHeldBoxes are left alone.
void CLocalOptionStartPage::showFields() {
    setChecked(this, 5111, m_autoRun);
    setChecked(this, 5136, m_miniToTray);
    setChecked(this, 5098, m_noSplash);
    setChecked(this, 5108, m_autoCheck);
    setChecked(this, 5106, m_archive);
    setChecked(this, 5107, m_archiveDelete);
    setChecked(this, 5159, m_repeat);
    setChecked(this, 5097, m_reminderStays);
    setField(this, 5209, QString::number(m_interval));
    setField(this, 5675, QString::number(m_archiveCount));
    // Control ids are unique only within a form: 5252 is the watched folder on the sending page,
    // and 5031 is a browse button on both.
    setField(this, 5252, QString::number(m_repeatSeconds));
    setField(this, 5292, QString::fromStdString(m_sound));
}

// The boxes and the sound path are taken before any number is checked, so they are current even
// when the result is false. The interval comes next, then the two integers, and the first refusal
// ends the read.
bool CLocalOptionStartPage::readFields(bool tell) {
    m_autoRun = checked(this, 5111);
    m_miniToTray = checked(this, 5136);
    m_noSplash = checked(this, 5098);
    m_autoCheck = checked(this, 5108);
    m_archive = checked(this, 5106);
    m_archiveDelete = checked(this, 5107);
    m_repeat = checked(this, 5159);
    m_reminderStays = checked(this, 5097);
    m_sound = fieldText(this, 5292);
    const faxsheet::FieldRead interval = faxsheet::readReal(fieldText(this, 5209));
    if (!interval.value) {
        if (tell)
            refuse(interval.refusal);
        return false;
    }
    m_interval = *interval.value;
    auto refuse = [this](const std::string& text) { this->refuse(text); };
    return readIntegerField(this, "MoveToSubFolderFileCount", m_archiveCount, tell, refuse) &&
           readIntegerField(this, "CycleAwokeMinute", m_repeatSeconds, tell, refuse);
}

void CLocalOptionStartPage::onSetActive() {
    readFields(true);
    // The tick follows the interval, not the box: a box left ticked over an interval of 0 comes
    // back unticked, with the interval and archive controls disabled. A refused number is replaced
    // on screen by the last accepted one.
    m_autoCheck = m_interval != 0;
    if (!m_autoCheck)
        m_interval = 0;
    enable(5209, m_autoCheck);
    enable(5106, m_autoCheck);
    enable(5107, m_autoCheck && m_archive);
    showFields();
    // Hiding does not take the group out of use: readFields still reads its boxes, and onOK writes
    // their values back.
    if (!m_options->isXferdPresent())
        for (unsigned id : kArchiveGroup)
            if (QWidget* w = control<QWidget>(id))
                w->hide();
}

void CLocalOptionStartPage::onAutoCheck() {
    readFields(false);
    const bool on = checked(this, 5108);
    enable(5209, on);
    enable(5106, on);
    // Switching off also resets what depends on the check. An interval of 15 with the archive
    // ticked becomes 0 and unticked, and 5107 is disabled but keeps its own tick.
    if (!on) {
        m_interval = 0;
        m_archive = false;
    }
    enable(5107, m_archive);
    showFields();
}

void CLocalOptionStartPage::onArchiveCheck() {
    readFields(false);
    enable(5107, m_archive);
    showFields();
}

void CLocalOptionStartPage::setSoundFile(const std::string& path) {
    if (path.empty())
        return;
    // Picks up the other controls first, because showFields below rewrites them all from the
    // members.
    readFields(false);
    m_sound = path;
    showFields();
}

bool CLocalOptionStartPage::onKillActive() {
    return readFields(true);
}

void CLocalOptionStartPage::onOK() {
    readFields(false);
    m_options->setCycleFaxAwoke(m_repeat);
    m_options->setNotifyByDlg(m_reminderStays);
    m_options->setCycleAwokeMinute(m_repeatSeconds);
    m_options->setCycleAwokeWavFile(m_sound);
    m_options->setMiniToTray(m_miniToTray);
    m_options->setDisableSplash(m_noSplash);
    m_options->setAutoRun(QCoreApplication::applicationFilePath().toStdString(), m_autoRun);
    m_options->setAutoCheckTime(m_interval);
    m_options->setMoveToSubFolderFileCount(m_archiveCount);
    // The archive has no interval field of its own; its time is derived from the check interval,
    // and 0 records that the archive is off.
    m_options->setAutoArchiveTime(faxsheet::archiveTimeFor(m_interval, m_archive));
    m_options->setAutoArchiveDel(m_archiveDelete);
    // Read through startPageApplied after the sheet closes, to tell an OK that stored this page
    // from one that did not.
    m_applied = true;
    // These boxes have no members, so their state is taken straight from the controls.
    m_options->setAutoSaveReceiveRotatle(checked(this, 5113));
    m_options->setAutoForwardToFlo(checked(this, 5109));
    m_options->setCancelVersionAlert(checked(this, 5110));
    m_options->setForceSentRecv(checked(this, 5662));
    m_options->setDelRecvFile(checked(this, 5146));
}

// ---- the sheet

CLocalOptionSheet::CLocalOptionSheet(IFaxOptionConfig* options, QWidget* parent)
    : CFaxPropertySheet(resString(fax::strid::PREFERENCES_CAPTION), parent),
      m_start(new CLocalOptionStartPage(options)) {
    setObjectName("localOptionSheet");
    setWindowIcon(resIcon(kOptionsIcon));
    addPage(new CLocalOptionPersonPage(options));
    addPage(new CLocalOptionSendPage(options));
    addPage(m_start);
    // Comes last, when all three pages have been added.
    start();
}

void LinkLocalOptions() {
    // The option set is looked up at each opening, not when the link is made, so linking can
    // happen before the configuration is available.
    faxWindowLinks().localOptions = [](QWidget* parent) {
        IConfigFactory* config = GetConfigFactory();
        IFaxOptionConfig* options = config ? config->getOptionConfig() : nullptr;
        if (!options)
            return false;
        CLocalOptionSheet sheet(options, parent);
        // True needs both OK and a stored run-mode page; an OK that stored only other pages gives
        // false, although their changes are kept.
        return sheet.exec() == QDialog::Accepted && sheet.startPageApplied();
    };
}
