/*
 * Builds the wizard for backup, upgrade and test of a server node and runs the chosen job from its
 * last page. The sheet holds what the pages share: the mode, which the choice pages set when they
 * are left, and the upgrade record, which receives either a package path or voice files. Control
 * goes from a choice page, by way of the voice page when voice prompts were picked, to the doing
 * page, whose start button passes mode and record to CMaintenanceRun. That call keeps the windows
 * going while it blocks, so a running flag refuses closing and a second start. Controls are looked
 * up by number in resource forms and can be null, hence the checks.
 */
#include "desk/appliance/maintenance/serverupgradesheet.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <array>
#include <ctime>
#include <string>

#include "desk/appliance/maintenance/maintenancerun.h"
#include "desk/controls/progressctrl.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/shelldialogs.h"
#include "desk/framework/windowlinks.h"
#include "desk/libraries/faxfactories.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "resources/stringids.h"

using namespace faxmaint;

namespace {

constexpr unsigned kWatermarkBitmap = 2012;
constexpr unsigned kHeaderBitmap = 2004;
constexpr COLORREF kJobBarColor = 200u << 16;  // RGB(0, 0, 200)
// Label and pattern separated by bars; browse converts it with qtFileFilter before the Qt dialog
// gets it.
constexpr char kVoiceFilter[] = "Voice File (*.wav)|*.wav|";
// The prompt fields, their labels, in prompt order.
constexpr unsigned kPromptFields[kPromptKinds] = {5299, 5315, 5301, 5296};
// Parallel to kPromptFields: index i means the same prompt in both arrays and in m_files, m_labels
// and m_browse.
constexpr unsigned kPromptLabels[kPromptKinds] = {5529, 5536, 5530, 5521};
// A width of 0 hides the column. The last two carry the port value and the prompt number, which
// are not for display.
constexpr int kColumnWidths[] = {100, 100, 240, 0, 0};
constexpr QSize kSheetSize(600, 480);

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Empty without a configuration factory; chooseFile then starts from the relative path
// backup/backup.zip.
std::string personDirectory() {
    IConfigFactory* config = GetConfigFactory();
    return config ? config->getPersonDir() : std::string();
}

// Returns an empty string on cancel, which the callers take as "leave the field alone". An empty
// initial or suffix skips that setting.
QString chooseExisting(QWidget* parent, const QString& title, const QString& filter,
                       const QString& initial, const QString& suffix) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    if (!initial.isEmpty())
        dialog.selectFile(initial);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

}  // namespace

// ---- the sheet

CServerUpgradeSheet::CServerUpgradeSheet(IFaxFolder* server, int mode, unsigned caption,
                                         QWidget* parent)
    : QWizard(parent), m_server(server), m_mode(mode) {
    setWindowTitle(resString(caption));
    setWizardStyle(QWizard::ModernStyle);
    if (const QPixmap header = resBitmap(kHeaderBitmap); !header.isNull())
        setPixmap(QWizard::LogoPixmap, header);
    const QPixmap watermark = resBitmap(kWatermarkBitmap);
    // No start id is set, so QWizard opens on the lowest page id, and a page without its own
    // nextId goes on to the next higher one. The numeric order of the ids therefore matters, not
    // the order in which they are registered.
    for (int id : wizardPages(mode)) {
        QWizardPage* page = nullptr;
        if (id == kBackupPage)
            page = new CServerBackupPage(this);
        else if (id == kUpgradePage)
            page = new CServerUpgradePage(this);
        else if (id == kVoicePage)
            page = new CServerUpgradeVoicePage(this);
        else
            page = new CServerUpgradeDoingPage(this);
        // The watermark belongs to the choice pages, which have no header.
        if (id == kBackupPage || id == kUpgradePage)
            page->setPixmap(QWizard::WatermarkPixmap, watermark);
        setPage(id, page);
    }
    connect(this, &QWizard::currentIdChanged, this, &CServerUpgradeSheet::onPageChanged);
    // Room for the voice list and the log lines.
    resize(sizeHint().expandedTo(kSheetSize));
}

// The doing page brackets its job with on and off. Turning it off enables all four buttons, so the
// wizard has to weigh them again afterwards.
void CServerUpgradeSheet::setJobRunning(bool on) {
    m_running = on;
    for (WizardButton which : {BackButton, NextButton, FinishButton, CancelButton})
        if (QAbstractButton* b = button(which))
            b->setEnabled(!on);
}

// Escape and the window's close button also end here through reject(), so returning early keeps
// the sheet alive under the job that is still on the call stack.
void CServerUpgradeSheet::done(int result) {
    if (m_running)
        return;
    QWizard::done(result);
}

// Example: Back after a voice upgrade goes from the doing page to the voice page, so id is
// kVoicePage while m_lastPage is still kDoingPage. If the mode's rule agrees, a second back() goes
// on to the upgrade page.
void CServerUpgradeSheet::onPageChanged(int id) {
    // After either upgrade Back leads from the doing page to the choice of the upgrade.
    const bool skip = !m_skippingBack && id == kVoicePage && m_lastPage == kDoingPage &&
                      backReturnsToUpgradePage(m_mode);
    // Stored before back(), because the nested call of this slot overwrites it with the page
    // finally shown.
    m_lastPage = id;
    if (skip) {
        // back() emits currentIdChanged before it returns; the flag limits the nested call to
        // recording the page.
        m_skippingBack = true;
        back();
        m_skippingBack = false;
    }
}

// ---- page 176

CServerBackupPage::CServerBackupPage(CServerUpgradeSheet* sheet) : m_sheet(sheet) {
    QWidget* form = resPageForm(kBackupPage, this);
    // The array index is the number that backupRadio returns and backupMode takes, so the order
    // must match those rules.
    const unsigned ids[] = {5427, 5430, 5429, 5428};
    for (int i = 0; i < 4; ++i)
        m_radios[i] = resControl<QRadioButton>(form, ids[i]);
}

void CServerBackupPage::initializePage() {
    if (QRadioButton* radio = m_radios[backupRadio(m_sheet->mode())])
        radio->setChecked(true);
}

// Turns the checked radio into the mode that the doing page will run. If none is checked, the
// sheet's mode stays as it was.
bool CServerBackupPage::validatePage() {
    for (int i = 0; i < 4; ++i)
        if (m_radios[i] && m_radios[i]->isChecked())
            m_sheet->setMode(backupMode(i));
    return true;
}

// ---- page 174

CServerUpgradePage::CServerUpgradePage(CServerUpgradeSheet* sheet) : m_sheet(sheet) {
    QWidget* form = resPageForm(kUpgradePage, this);
    m_regular = resControl<QRadioButton>(form, 5447);
    m_voice = resControl<QRadioButton>(form, 5448);
    m_label = resControl<QLabel>(form, 5538);
    m_path = resControl<QLineEdit>(form, 5344);
    m_choose = resControl<QPushButton>(form, 5090);
    // One click toggles both radios and calls showFileControls twice, which is harmless since it
    // just reads the current state.
    for (QRadioButton* radio : {m_regular, m_voice})
        if (radio)
            connect(radio, &QRadioButton::toggled, this, [this] { showFileControls(); });
    if (m_choose)
        connect(m_choose, &QPushButton::clicked, this, [this] { chooseFile(); });
}

void CServerUpgradePage::initializePage() {
    QRadioButton* radio = upgradeRadio(m_sheet->mode()) == 1 ? m_voice : m_regular;
    if (radio)
        radio->setChecked(true);
    // setChecked emits toggled only on a change, so the first showing needs this direct call.
    showFileControls();
}

// The path controls serve the package upgrade. A form without the voice radio counts as a package
// upgrade.
void CServerUpgradePage::showFileControls() {
    const bool regular = !m_voice || !m_voice->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_label, m_path, m_choose})
        if (w)
            w->setVisible(regular);
}

void CServerUpgradePage::chooseFile() {
    // The parts are joined as they are, so the person directory has to end with a separator.
    const QString initial = qs(personDirectory()) + "backup/backup.zip";
    const QString path = chooseExisting(
        this, QString(), qtFileFilter(resString(fax::strid::BACKUP_FILE_FILTER).toStdString()),
        initial, "zip");
    if (!path.isEmpty() && m_path)
        m_path->setText(path);
}

// Leaves the record with one kind of input at most: a package upgrade gets its path and no voice
// files, a voice upgrade gets neither until the voice page fills in its files.
bool CServerUpgradePage::validatePage() {
    const int mode = upgradeMode(m_voice && m_voice->isChecked() ? 1 : 0);
    m_sheet->setMode(mode);
    IFaxHost::UPGRADE_PARAM& job = m_sheet->upgradeJob();
    if (mode == UPGRADE_PACKAGE) {
        const QString path = m_path ? m_path->text().trimmed() : QString();
        // Refusing keeps the wizard on this page; a path of blanks counts as empty after trimming.
        if (path.isEmpty())
            return false;
        job.packagePath = path.toStdString();
    } else {
        job.packagePath.clear();
    }
    // Drops files left from an earlier pass through the voice page.
    job.voiceFiles.clear();
    return true;
}

// Follows the radio and not the sheet's mode, because the wizard may ask before validatePage has
// stored the mode.
int CServerUpgradePage::nextId() const {
    return m_voice && m_voice->isChecked() ? kVoicePage : kDoingPage;
}

// ---- page 175

CServerUpgradeVoicePage::CServerUpgradeVoicePage(CServerUpgradeSheet* sheet) : m_sheet(sheet) {
    QWidget* form = resPageForm(kVoicePage, this);
    if (form)
        setTitle(form->windowTitle());
    m_port = resControl<QComboBox>(form, 5182);
    for (int i = 0; i < kPromptKinds; ++i) {
        m_files[i] = resControl<QLineEdit>(form, kPromptFields[i]);
        m_labels[i] = resControl<QLabel>(form, kPromptLabels[i]);
        // The browse buttons are found by object name, built from the field number: field 5299 has
        // "browse5299".
        m_browse[i] =
            form ? form->findChild<QAbstractButton*>(QString("browse%1").arg(kPromptFields[i]))
                 : nullptr;
        if (m_browse[i])
            connect(m_browse[i], &QAbstractButton::clicked, this, [this, i] { browse(i); });
    }
    m_add = resControl<QPushButton>(form, 5031);
    m_delete = resControl<QPushButton>(form, 5049);
    m_list = resControl<QTreeWidget>(form, 5395);
    if (m_add)
        connect(m_add, &QPushButton::clicked, this, [this] { add(); });
    if (m_delete)
        connect(m_delete, &QPushButton::clicked, this, [this] { removeSelected(); });
    if (m_list) {
        // The resource text has to give three names separated by bars, so that the two added here
        // head columns 3 and 4, the hidden ones.
        QStringList headers = resString(fax::strid::VOICE_LIST_COLUMNS).split('|');
        headers << "portvalue"
                << "filetype";
        m_list->setHeaderLabels(headers);
        for (int c = 0; c < 5; ++c) {
            m_list->setColumnWidth(c, kColumnWidths[c]);
            m_list->setColumnHidden(c, kColumnWidths[c] == 0);
        }
    }
}

// Reads the server's ports anew on each forward entry. Rows added earlier are kept, as nothing
// here clears them.
void CServerUpgradeVoicePage::initializePage() {
    m_ports = voicePorts(FaxHostHelper::getConnectConifg(m_sheet->server()));
    if (m_port) {
        m_port->clear();
        for (const std::string& name : m_ports.names)
            m_port->addItem(qs(name));
        // With no ports the index stays -1, and add then returns without a row.
        m_port->setCurrentIndex(0);
    }
    // The simple form has no list and no add button; validatePage adds the typed files itself.
    const bool simple = m_ports.simpleForm();
    if (m_port)
        m_port->setEnabled(!simple);
    for (QWidget* w : std::initializer_list<QWidget*>{m_add, m_delete, m_list})
        if (w)
            w->setVisible(!simple);
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_files[kPasswordPrompt], m_labels[kPasswordPrompt], m_browse[kPasswordPrompt]})
        if (w)
            w->setVisible(m_ports.passwordPrompt);
}

// Takes the typed files of all prompt kinds for the chosen port. The index is checked against the
// values because names and values are read with the same index; without a combo box port 0 is
// used.
void CServerUpgradeVoicePage::add() {
    const int port = m_port ? m_port->currentIndex() : 0;
    if (port < 0 || port >= static_cast<int>(m_ports.values.size()))
        return;
    std::array<std::string, kPromptKinds> files, names;
    for (int i = 0; i < kPromptKinds; ++i) {
        if (m_files[i])
            files[i] = m_files[i]->text().trimmed().toStdString();
        // The label without its colon.
        if (m_labels[i])
            names[i] = m_labels[i]->text().chopped(1).toStdString();
    }
    const auto at = static_cast<std::size_t>(port);
    m_rows.add(m_ports.names[at], m_ports.values[at], files, names);
    showRows();
}

// Row numbers in the list equal those in m_rows because showRows writes them in order. They are
// collected first and removed in one call, so no removal shifts a number still to be used.
void CServerUpgradeVoicePage::removeSelected() {
    if (!m_list)
        return;
    std::vector<int> selected;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        selected.push_back(m_list->indexOfTopLevelItem(item));
    m_rows.remove(selected);
    showRows();
}

// Rebuilds the whole list from m_rows, which keeps the row numbers in step; the selection is lost.
void CServerUpgradeVoicePage::showRows() {
    if (!m_list)
        return;
    m_list->clear();
    for (const VoicePromptRow& row : m_rows.rows()) {
        // Constructing the item with the list as parent appends it and gives the list ownership.
        auto* item =
            new QTreeWidgetItem(m_list, {qs(row.portName), qs(row.promptName), qs(row.file),
                                         qs(row.portValue), QString::number(row.prompt)});
        item->setToolTip(2, qs(row.file));
    }
}

void CServerUpgradeVoicePage::browse(int prompt) {
    const QString path =
        chooseExisting(this, "Browse", qtFileFilter(kVoiceFilter), m_files[prompt]->text(), {});
    if (!path.isEmpty())
        m_files[prompt]->setText(path);
}

// An empty row list refuses the step, so the job does not start without voice files.
bool CServerUpgradeVoicePage::validatePage() {
    if (m_ports.simpleForm())
        add();
    if (m_rows.rows().empty())
        return false;
    IFaxHost::UPGRADE_PARAM& job = m_sheet->upgradeJob();
    job.voiceFiles = m_rows.voiceFiles();
    job.packagePath.clear();
    return true;
}

int CServerUpgradeVoicePage::nextId() const {
    return kDoingPage;
}

// ---- page 177

CServerUpgradeDoingPage::CServerUpgradeDoingPage(CServerUpgradeSheet* sheet) : m_sheet(sheet) {
    QWidget* form = resPageForm(kDoingPage, this);
    // Copied once, so the sheet has to set its window title before it creates the pages.
    setTitle(sheet->windowTitle());
    m_start = resControl<QPushButton>(form, 5053);
    m_result = resControl<QPlainTextEdit>(form, 5307);
    m_bar = new CZProgressCtrl(this);
    m_bar->setObjectName("c5418");
    m_bar->setTextVisible(false);
    if (QWidget* place = resControl<QWidget>(form, 5418))
        putInPlace(place, m_bar);
    m_bar->hide();
    if (m_start)
        connect(m_start, &QPushButton::clicked, this, [this] { start(); });
}

// Runs on each forward entry, so a changed choice needs a new run before the wizard can finish.
void CServerUpgradeDoingPage::initializePage() {
    m_done = false;
    if (m_result)
        m_result->clear();
    if (m_sheet->mode() == TEST)
        m_sheet->setWindowTitle(resString(fax::strid::SERVER_TEST_CAPTION));
}

// m_done stays true after the first run; m_running covers a repeated one.
bool CServerUpgradeDoingPage::isComplete() const {
    return m_done && !m_running;
}

// A mode with an empty waiting text has no job and is done at once. Otherwise this returns after
// the job has ended, with events handled in between.
void CServerUpgradeDoingPage::start() {
    if (m_sheet->jobRunning())
        return;
    const int mode = m_sheet->mode();
    const std::string waiting = CMaintenanceRun::waitingText(mode);
    JobOutcome outcome;
    if (!waiting.empty()) {
        // The wizard weighs its buttons on completeChanged: first, then they go off.
        m_running = true;
        emit completeChanged();
        m_sheet->setJobRunning(true);
        // The start button belongs to the page, so setJobRunning does not reach it.
        if (m_start)
            m_start->setEnabled(false);
        m_bar->setBarColor(kJobBarColor);
        m_bar->setAnimated(true);
        m_bar->show();
        if (m_result)
            m_result->setPlainText(qs(waiting));
        CMaintenanceRun run(m_sheet->server(), personDirectory());
        outcome = run.run(mode, m_sheet->upgradeJob(), std::time(nullptr));
        m_bar->setAnimated(false);
        m_bar->hide();
        // The outcome text separates its lines with "\r\n", while the text control works with
        // "\n".
        if (m_result)
            m_result->setPlainText(qs(outcome.text).replace("\r\n", "\n"));
        if (m_start)
            m_start->setEnabled(true);
        // Comes before completeChanged, so that the wizard's own weighing of the buttons has the
        // last word.
        m_sheet->setJobRunning(false);
        m_running = false;
    }
    // Set whatever the outcome, so the wizard can be finished after a failed job too.
    m_done = true;
    emit completeChanged();
}

// ---- window link

void LinkServerMaintenance() {
    // The sheet lives on the stack for one modal run, so the caller waits until it closes; the
    // dialog's result is dropped.
    faxWindowLinks().serverMaintenance = [](QWidget* parent, IFaxFolder* server, int mode,
                                            unsigned caption) {
        CServerUpgradeSheet sheet(server, mode, caption, parent);
        sheet.exec();
    };
}
