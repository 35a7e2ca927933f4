/*
 * Shows the TFTP settings as a tabbed dialog and, on OK, saves them and restarts an installed
 * service. The sheet fills its pages from the settings; OK collects them into a copy, which
 * replaces the settings once the network page accepts its values. The service page runs service
 * calls as background work, one at a time, and the sheet uses that same path for the restart. The
 * rule page edits its own copy of the rules, keeping tree rows and list indexes equal, with
 * m_filling holding back its signal handlers while code changes the widgets.
 */
#include "desk/appliance/tftp/sheettftp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/faxerrorhelper.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/windowlinks.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kServicePage = 106;
constexpr unsigned kServerPage = 117;
constexpr unsigned kNetworkPage = 105;
constexpr unsigned kRulePage = 146;
constexpr unsigned kBrowseIcon = 2051;
constexpr unsigned kDownIcon = 2055;
constexpr unsigned kDeleteIcon = 2065;
constexpr unsigned kDownloadRuleIcon = 2066;
constexpr unsigned kUpIcon = 2069;
constexpr unsigned kOtherRuleIcon = 2070;

// The message function the sheet falls back on when its creator passes none.
void warn(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, resString(fax::strid::TFTP_SETTINGS_CAPTION), text);
}

// The page's form, laid out to fill the page; its title names the page.
QWidget* embedForm(unsigned id, QWidget* page) {
    // The title copied to the page below later becomes its tab label. A form that could not be
    // made comes back as null.
    QWidget* form = resPageForm(id, page);
    if (form)
        page->setWindowTitle(form->windowTitle());
    return form;
}

// A spin box's range, widened to hold the value read so that opening the sheet changes
// nothing by itself.
void setSpin(QSpinBox* spin, int low, int high, int value) {
    if (!spin)
        return;
    // The range must be set before the value, since a spin box clamps what it is given: a stored
    // timeout of 90 with limits 5 and 60 gives the range 5 to 90 and shows 90.
    spin->setRange(std::min(low, value), std::max(high, value));
    spin->setValue(value);
}

std::vector<std::string> splitWords(unsigned id) {
    std::vector<std::string> words;
    // Empty parts are kept by split(), so each word's place in the string stays its index.
    for (const QString& word : resString(id).split('|'))
        words.push_back(word.toStdString());
    return words;
}

}  // namespace

// ---- action combo

void CACLTargetCombo::setOperation(int op) {
    m_combo->clear();
    m_positions.clear();
    m_op = op;
    const std::vector<AclTargetEntry> entries = aclTargetEntries(op);
    if (entries.empty()) {
        // With no entries the combo stays empty and disabled, and getTarget() gives -1.
        m_combo->setEnabled(false);
        return;
    }
    const QStringList words = resString(fax::strid::TFTP_ACTION_WORDS).split('|');
    for (const AclTargetEntry& entry : entries) {
        // The count before the item is added is the position it will take. For upload, target 1 is
        // found at position 3 although its text is word 4, so neither number can stand in for the
        // other.
        m_positions[entry.target] = m_combo->count();
        // value() gives an empty text instead of failing when the string holds fewer words than
        // the entry's index needs.
        m_combo->addItem(words.value(entry.item), entry.target);
    }
    m_combo->setCurrentIndex(0);
    m_combo->setEnabled(true);
}

void CACLTargetCombo::setTarget(int target, int op) {
    // The list is rebuilt only for a different operation; a negative one means keep the list as it
    // is.
    if (op >= 0 && op != m_op)
        setOperation(op);
    const auto found = m_positions.find(target);
    // A target that the operation does not offer shows as the first entry.
    m_combo->setCurrentIndex(found != m_positions.end() ? found->second : 0);
}

int CACLTargetCombo::getTarget() const {
    // The first entry of both operations also carries -1, so this result does not by itself mean
    // an empty combo.
    return m_combo->currentIndex() < 0 ? -1 : m_combo->currentData().toInt();
}

// ---- service page

CPropsService::CPropsService(ITftpService& service, TftpMessage message, QWidget* parent)
    : QWidget(parent),
      m_service(service),
      m_message(std::move(message)),
      m_task(std::make_unique<CWorkTask>()) {
    QWidget* form = embedForm(kServicePage, this);
    m_install = resControl<QPushButton>(form, 5465);
    m_uninstall = resControl<QPushButton>(form, 5468);
    m_start = resControl<QPushButton>(form, 5466);
    m_stop = resControl<QPushButton>(form, 5467);
    const std::pair<QPushButton*, bool (ITftpService::*)()> actions[] = {
        {m_install, &ITftpService::install},
        {m_uninstall, &ITftpService::uninstall},
        {m_start, &ITftpService::start},
        {m_stop, &ITftpService::stop}};
    // The init capture copies the member pointer into the handler, because the array is gone by
    // the time a button is clicked.
    for (const auto& [button, action] : actions)
        if (button)
            connect(button, &QPushButton::clicked, this, [this, action = action] {
                run([action](ITftpService& s) { return (s.*action)(); });
            });
    // All four buttons stay disabled until the query that refresh() starts has reported a state.
    show(TftpServiceState::Unavailable);
    refresh();
}

// The task ends (and joins its work) before the page's members go.
CPropsService::~CPropsService() {
    m_task.reset();
}

void CPropsService::refresh() {
    // An empty action makes run() skip straight to the state query.
    run({});
}

void CPropsService::run(std::function<bool(ITftpService&)> action,
                        std::function<void(bool, const QString&)> done) {
    // There is one waiting slot: a request made while another waits takes its place, and the
    // replaced one's done is not called. OK pressed during the opening query waits here and runs
    // when that query is finished.
    if (m_busy) {
        m_hasPending = true;
        m_pendingAction = std::move(action);
        m_pendingDone = std::move(done);
        return;
    }
    m_busy = true;
    // Disabled for the whole run; show() enables the ones that fit the new state.
    for (QPushButton* button : {m_install, m_uninstall, m_start, m_stop})
        if (button)
            button->setEnabled(false);
    struct Outcome {
        bool ok = true;
        QString error;
        TftpServiceState state = TftpServiceState::Unavailable;
    };
    // The work captures the service itself rather than the page, so it reads no page members while
    // it runs. The service must therefore outlive the task.
    ITftpService& service = m_service;
    m_task->start(
        [&service, action = std::move(action)](std::stop_token stop) {
            Outcome outcome;
            if (action) {
                outcome.ok = action(service);
                // The error text is fetched here, before the query below can replace it with an
                // error of its own.
                if (!outcome.ok)
                    outcome.error = QString::fromStdString(FaxErrorHelper::getErrorMessage());
            }
            // A service on its way up or down is asked again, a second apart, five times.
            outcome.state = service.query();
            for (int i = 0; i < 5 && !stop.stop_requested() &&
                            (outcome.state == TftpServiceState::Starting ||
                             outcome.state == TftpServiceState::Stopping);
                 ++i) {
                // The second is slept in ten slices of 100 ms, so that a stop request, such as the
                // page being closed, is noticed after about a tenth of a second. The five rounds
                // add up to about five seconds of waiting at most, besides the queries themselves.
                for (int slice = 0; slice < 10 && !stop.stop_requested(); ++slice)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                outcome.state = service.query();
            }
            return outcome;
        },
        CWorkReceiver(this),
        [this, done = std::move(done)](Outcome outcome) {
            // Cleared before done and the waiting request are handled, since either may call run()
            // and would otherwise only be queued again.
            m_busy = false;
            show(outcome.state);
            // Failures of the page's own buttons show only in the buttons' states.
            if (done)
                done(outcome.ok, outcome.error);
            if (m_hasPending) {
                // Cleared before the call, so that a request arriving during the new run can use
                // the slot.
                m_hasPending = false;
                run(std::move(m_pendingAction), std::move(m_pendingDone));
            }
        });
}

void CPropsService::show(TftpServiceState state) {
    m_state = state;
    // Every state but Unavailable and NotInstalled counts as installed, and of these Running alone
    // enables Stop. With Unavailable all four buttons are off, Install included.
    const bool managed = state != TftpServiceState::Unavailable;
    const bool installed = managed && state != TftpServiceState::NotInstalled;
    const bool runs = state == TftpServiceState::Running;
    const std::pair<QPushButton*, bool> states[] = {{m_install, managed && !installed},
                                                    {m_uninstall, installed && !runs},
                                                    {m_start, installed && !runs},
                                                    {m_stop, installed && runs}};
    for (const auto& [button, enabled] : states)
        if (button)
            button->setEnabled(enabled);
    emit stateShown();
}

// ---- server page

CPropsServer::CPropsServer(QWidget* parent) : QWidget(parent) {
    QWidget* form = embedForm(kServerPage, this);
    // The order of the ids is the meaning of the stored mode: a button's place in the vector is
    // its number, so 5455 is mode 0, 5453 is 1 and 5454 is 2. A missing control still takes its
    // place as null, which keeps the later numbers right.
    for (unsigned id : {5455u, 5453u, 5454u})
        m_download.push_back(resControl<QRadioButton>(form, id));
    // Upload modes are numbered the same way, from 5555 for 0 to 5553 for 3.
    for (unsigned id : {5555u, 5554u, 5552u, 5553u})
        m_upload.push_back(resControl<QRadioButton>(form, id));
    m_root = resControl<QLineEdit>(form, 5543);
    m_subdirs = resControl<QCheckBox>(form, 5544);
    m_prompt = resControl<QSlider>(form, 5421);
    m_log = resControl<QLineEdit>(form, 5402);
    // Set before fromSettings() fills the slider, which clamps a value outside this range to the
    // nearer end.
    if (m_prompt)
        m_prompt->setRange(5, 60);
    if (auto* browse = resControl<QToolButton>(form, 5013)) {
        browse->setIcon(resIcon(kBrowseIcon));
        connect(browse, &QToolButton::clicked, this, &CPropsServer::browseRoot);
    }
    if (auto* browse = resControl<QToolButton>(form, 5403)) {
        browse->setIcon(resIcon(kBrowseIcon));
        connect(browse, &QToolButton::clicked, this, &CPropsServer::browseLog);
    }
}

void CPropsServer::fromSettings(const CTFTPServerSettings& settings) {
    // A mode without a button checks nothing, leaving the group as the form has it.
    const auto check = [](const std::vector<QRadioButton*>& group, int index) {
        if (index >= 0 && index < static_cast<int>(group.size()) && group[index])
            group[index]->setChecked(true);
    };
    check(m_download, settings.downloadMode);
    check(m_upload, settings.uploadMode);
    if (m_root)
        m_root->setText(QString::fromStdString(settings.rootDir));
    if (m_subdirs)
        m_subdirs->setChecked(settings.subdirs != 0);
    if (m_prompt)
        m_prompt->setValue(settings.promptTimeout);
    if (m_log)
        m_log->setText(QString::fromStdString(settings.logFile));
}

void CPropsServer::toSettings(CTFTPServerSettings& settings) const {
    // With no button checked the incoming value is returned, so a mode the page cannot show is
    // kept when the sheet is saved.
    const auto checked = [](const std::vector<QRadioButton*>& group, int current) {
        for (std::size_t i = 0; i < group.size(); ++i)
            if (group[i] && group[i]->isChecked())
                return static_cast<int>(i);
        return current;
    };
    settings.downloadMode = checked(m_download, settings.downloadMode);
    settings.uploadMode = checked(m_upload, settings.uploadMode);
    if (m_root)
        settings.rootDir = m_root->text().toStdString();
    if (m_subdirs)
        settings.subdirs = m_subdirs->isChecked() ? 1 : 0;
    if (m_prompt)
        settings.promptTimeout = m_prompt->value();
    if (m_log)
        settings.logFile = m_log->text().toStdString();
}

void CPropsServer::browseRoot() {
    const QString dir = QFileDialog::getExistingDirectory(
        this, resString(fax::strid::CHOOSE_TFTP_ROOT), m_root ? m_root->text() : QString());
    // An empty path means the user cancelled, and the old folder stays.
    if (!dir.isEmpty() && m_root)
        m_root->setText(dir);
}

void CPropsServer::browseLog() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets this one: "transfers" becomes "transfers.log".
    dialog.setDefaultSuffix("log");
    dialog.setNameFilters({"Log files (*.log)", "All Files (*)"});
    if (m_log && !m_log->text().isEmpty())
        dialog.selectFile(m_log->text());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() && m_log)
        m_log->setText(dialog.selectedFiles().front());
}

// ---- network page

CPropsNetwork::CPropsNetwork(QWidget* parent) : QWidget(parent) {
    QWidget* form = embedForm(kNetworkPage, this);
    m_listen = resControl<QSpinBox>(form, 5399);
    m_send = resControl<QSpinBox>(form, 5471);
    m_timeout = resControl<QSpinBox>(form, 5547);
    m_block = resControl<QSpinBox>(form, 5012);
    // The arrows move in steps of 512, but any value in the range can still be typed.
    if (m_block)
        m_block->setSingleStep(512);
}

void CPropsNetwork::fromSettings(const CTFTPServerSettings& settings) {
    setSpin(m_listen, 0, 32767, settings.listenPort);
    setSpin(m_send, 0, 32767, settings.sendPort);
    setSpin(m_timeout, 5, 60, settings.transferTimeout);
    setSpin(m_block, 512, 16384, settings.blockSize);
}

// Checks the timeout before writing anything, so a refusal leaves the settings as they were and
// the sheet open.
bool CPropsNetwork::toSettings(CTFTPServerSettings& settings, const TftpMessage& message) {
    // The check is needed although the box has limits, because setSpin() may have widened them: a
    // stored 90 is shown as it is, but OK is refused until it is brought into 5 to 60.
    if (m_timeout && (m_timeout->value() < 5 || m_timeout->value() > 60)) {
        message(this, QString::fromStdString(fax::platform::formatString(
                          fax::strid::INTEGER_OUT_OF_RANGE, {"5", "60"})));
        m_timeout->setFocus();
        return false;
    }
    if (m_listen)
        settings.listenPort = m_listen->value();
    if (m_send)
        settings.sendPort = m_send->value();
    if (m_timeout)
        settings.transferTimeout = m_timeout->value();
    if (m_block)
        settings.blockSize = m_block->value();
    return true;
}

// ---- rule page

CPropsACL::CPropsACL(const acl_rules_t& rules, TftpMessage message, QWidget* parent)
    : QWidget(parent),
      m_list(rules),
      m_message(std::move(message)),
      m_actionWords(splitWords(fax::strid::TFTP_ACTION_WORDS)) {
    QWidget* form = embedForm(kRulePage, this);
    m_rows = resControl<QTreeWidget>(form, 5004);
    m_op = resControl<QComboBox>(form, 5010);
    m_address = resControl<QLineEdit>(form, 5002);
    m_mask = resControl<QLineEdit>(form, 5005);
    auto* target = resControl<QComboBox>(form, 5008);
    m_add = resControl<QPushButton>(form, 5001);
    m_replace = resControl<QPushButton>(form, 5007);
    m_up = resControl<QPushButton>(form, 5009);
    m_down = resControl<QPushButton>(form, 5003);
    m_delete = resControl<QPushButton>(form, 5006);
    // One missing control leaves the whole editor unconnected and m_target null, which
    // updateButtons() tests for. The rules were already copied into m_list, so they are not lost
    // by this.
    if (!m_rows || !m_op || !m_address || !m_mask || !target || !m_add || !m_replace || !m_up ||
        !m_down || !m_delete)
        return;
    m_target = std::make_unique<CACLTargetCombo>(target);
    m_up->setIcon(resIcon(kUpIcon));
    m_down->setIcon(resIcon(kDownIcon));
    m_delete->setIcon(resIcon(kDeleteIcon));
    m_rows->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rows->setIconSize(QSize(16, 16));
    const QStringList operations = resString(fax::strid::TFTP_OPERATION_WORDS).split('|');
    // The data of each word is its position plus one: the first word stands for operation 1, the
    // second for 2. readEditor() passes this number on as the rule's operation, and
    // updateButtons() finds the word again by it, so the order of the words matters.
    for (int i = 0; i < operations.size(); ++i)
        m_op->addItem(operations[i], i + 1);
    // The page opens with no operation chosen, which also leaves the action combo empty and
    // disabled.
    m_op->setCurrentIndex(-1);
    m_target->setOperation(-1);
    m_address->setText("192.168.0.0");
    m_mask->setText("255.255.255.0");
    // Row i always shows rule i; the later edits rely on this to use one index for both.
    for (int i = 0; i < m_list.rules().count(); ++i) {
        m_rows->addTopLevelItem(new QTreeWidgetItem());
        fillRow(i);
    }
    // The handlers are connected after the rows and defaults are in place, so filling the page
    // does not set them off.
    connect(m_rows, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { currentRowChanged(current); });
    connect(m_rows, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_filling)
            updateButtons();
    });
    connect(m_op, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            operationChanged();
    });
    connect(m_add, &QPushButton::clicked, this, &CPropsACL::add);
    connect(m_replace, &QPushButton::clicked, this, &CPropsACL::replace);
    connect(m_delete, &QPushButton::clicked, this, &CPropsACL::remove);
    // The list moves the rule first and returns its new index, or -1 when it cannot; move() then
    // brings the rows into line.
    connect(m_up, &QPushButton::clicked, this, [this] { move(m_list.moveUp()); });
    connect(m_down, &QPushButton::clicked, this, [this] { move(m_list.moveDown()); });
    updateButtons();
}

// The widths are set here rather than in the constructor because the list has its laid-out size
// only once it is shown. It runs again whenever the tab is shown again, so it replaces column
// widths dragged by the user.
void CPropsACL::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Address and mask a third of the list's width each, the action the rest.
    if (m_rows) {
        const int third = m_rows->viewport()->width() / 3;
        m_rows->header()->setStretchLastSection(true);
        m_rows->header()->resizeSection(0, third);
        m_rows->header()->resizeSection(1, third);
    }
}

// Redraws one row from its rule. Both must exist at that index, so add() appends to the list and
// the tree before calling this.
void CPropsACL::fillRow(int index) {
    QTreeWidgetItem* item = m_rows->topLevelItem(index);
    const acl_rule& rule = m_list.rules()[index];
    item->setText(0, QString::fromStdString(fax::tftp::dottedAddress(rule.address)));
    item->setIcon(0, resIcon(rule.op == acl_rule::OpDownload ? kDownloadRuleIcon : kOtherRuleIcon));
    item->setText(1, QString::fromStdString(fax::tftp::dottedAddress(rule.mask)));
    item->setText(2, QString::fromStdString(aclActionText(rule, m_actionWords)));
}

// Makes one row both current and selected, or none for -1, and sets the list's current rule to
// match. The handlers are held back meanwhile, because the in-between states would otherwise
// change the current rule.
void CPropsACL::selectOnly(int index) {
    m_filling = true;
    m_rows->clearSelection();
    QTreeWidgetItem* item = index >= 0 ? m_rows->topLevelItem(index) : nullptr;
    m_rows->setCurrentItem(item);
    if (!item)
        m_rows->setCurrentIndex(QModelIndex());
    // Setting the current item may select it as well, so the selection is cleared again and made
    // explicitly, leaving exactly the wanted row or none.
    m_rows->clearSelection();
    if (item)
        item->setSelected(true);
    m_list.setCurrent(index);
    m_filling = false;
    m_rows->setFocus();
    // Called directly, since the signals that would have done it were ignored above.
    updateButtons();
}

void CPropsACL::currentRowChanged(QTreeWidgetItem* current) {
    if (m_filling)
        return;
    // The tree reports no current row as null, which becomes the list's -1.
    m_list.setCurrent(current ? m_rows->indexOfTopLevelItem(current) : -1);
    updateButtons();
}

void CPropsACL::operationChanged() {
    // Either way the action list is rebuilt, so an action chosen before is reset to the first
    // entry.
    if (m_op->currentIndex() < 0)
        m_target->setOperation(-1);
    else
        m_target->setOperation(m_op->currentData().toInt());
}

bool CPropsACL::readEditor(acl_rule& rule) {
    const int op = m_op->currentIndex() < 0 ? -1 : m_op->currentData().toInt();
    // A missing operation goes in as -1 and is reported first, before address, mask and action are
    // looked at.
    const unsigned failure = readAclRule(op, m_address->text().toStdString(),
                                         m_mask->text().toStdString(), m_target->getTarget(), rule);
    if (failure)
        m_message(this, resString(failure));
    return failure == 0;
}

void CPropsACL::add() {
    acl_rule rule;
    if (!readEditor(rule))
        return;
    const int index = m_list.add(rule);
    // Adding a row may make the tree change its current item, which must not reach the list while
    // the new row is still blank.
    m_filling = true;
    m_rows->addTopLevelItem(new QTreeWidgetItem());
    m_filling = false;
    fillRow(index);
    // The new rule does not become current. If another rule is, the editor goes back to showing
    // that one; if none is, the typed address and mask stay, ready for the next rule.
    updateButtons();
}

void CPropsACL::replace() {
    acl_rule rule;
    // The current rule is tested first, so that no complaint about the typed values appears when
    // there is nothing to replace.
    if (m_list.current() < 0 || !readEditor(rule))
        return;
    m_list.replace(rule);
    fillRow(m_list.current());
    updateButtons();
}

void CPropsACL::remove() {
    const int index = m_list.current();
    if (index < 0)
        return;
    // The index to select is decided before the tree changes, because taking out the current row
    // makes the tree choose a neighbour by itself. Removing index 0 of three rules gives -1 and
    // leaves nothing selected; removing index 2 selects index 1.
    const int next = m_list.removeCurrent();
    m_filling = true;
    // takeTopLevelItem() hands the item over to the caller, so it has to be deleted here.
    delete m_rows->takeTopLevelItem(index);
    m_filling = false;
    selectOnly(next);
}

void CPropsACL::move(int newIndex) {
    if (newIndex < 0)
        return;
    // The tree items stay where they are and take on new texts and icons; no row is moved.
    for (int i = 0; i < m_list.rules().count(); ++i)
        fillRow(i);
    selectOnly(newIndex);
}

void CPropsACL::updateButtons() {
    // Without the full set of controls there is nothing to update, and m_target is null.
    if (!m_target)
        return;
    // Setting the index to itself puts it through the range check, so one beyond the list becomes
    // -1 before it is used below.
    m_list.setCurrent(m_list.current());
    const int current = m_list.current();
    // Held on while the editor is filled, so that changing the operation combo does not run
    // operationChanged() halfway.
    m_filling = true;
    if (current < 0) {
        operationChanged();
    } else {
        // The editor is reloaded from the current rule on each call, so values typed but neither
        // added nor replaced are overwritten.
        const acl_rule& rule = m_list.rules()[current];
        m_op->setCurrentIndex(m_op->findData(rule.op));
        m_address->setText(QString::fromStdString(fax::tftp::dottedAddress(rule.address)));
        m_mask->setText(QString::fromStdString(fax::tftp::dottedAddress(rule.mask)));
        m_target->setOperation(rule.op);
        // The action is set after its list was built for the rule's operation, since the positions
        // are known only then.
        m_target->setTarget(rule.target, rule.op);
    }
    m_filling = false;
    const AclButtons buttons = m_list.buttons(!m_rows->selectedItems().isEmpty());
    m_add->setEnabled(buttons.add);
    m_replace->setEnabled(buttons.replace);
    m_up->setEnabled(buttons.up);
    m_down->setEnabled(buttons.down);
    m_delete->setEnabled(buttons.remove);
}

// ---- the sheet

CSheetTFTP::CSheetTFTP(CTFTPServerSettings& settings, ITftpService& service, QWidget* parent,
                       TftpMessage message)
    : QDialog(parent),
      m_settings(settings),
      m_message(message ? std::move(message) : TftpMessage(warn)) {
    setWindowTitle(resString(fax::strid::TFTP_SETTINGS_CAPTION));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    m_service = new CPropsService(service, m_message, m_tabs);
    m_server = new CPropsServer(m_tabs);
    m_network = new CPropsNetwork(m_tabs);
    // The page takes its own copy of the rules, so edits reach the settings only through accept().
    m_rules = new CPropsACL(settings.rules, m_message, m_tabs);
    m_server->fromSettings(settings);
    m_network->fromSettings(settings);
    // The tabs are added after the pages are built, because each page takes its title from its
    // form in its constructor.
    for (QWidget* page : {static_cast<QWidget*>(m_service), static_cast<QWidget*>(m_server),
                          static_cast<QWidget*>(m_network), static_cast<QWidget*>(m_rules)})
        m_tabs->addTab(page, page->windowTitle());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSheetTFTP::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSheetTFTP::reject);
}

CSheetTFTP::~CSheetTFTP() = default;

void CSheetTFTP::accept() {
    // Tested because accept() can be reached while the button is disabled.
    if (!m_ok->isEnabled())
        return;  // the restart after an OK is running
    // The pages write into a copy, so a value refused by the network page leaves the settings
    // unchanged even though the server page has already been read.
    CTFTPServerSettings edited = m_settings;
    m_server->toSettings(edited);
    if (!m_network->toSettings(edited, m_message))
        return;
    edited.rules.copy(m_rules->rules());
    m_settings = edited;
    if (!m_settings.save()) {
        // Nothing restarts on settings that are not in the file.
        m_message(this,
                  QString::fromStdString(fax::platform::formatString(
                      fax::strid::TFTP_SETTINGS_NOT_SAVED, {FaxErrorHelper::getErrorMessage()})));
        // The sheet stays open with its values, so OK can be tried again.
        return;
    }
    // Stays off until the restart ends and the sheet closes, so that a second OK cannot save and
    // restart again.
    m_ok->setEnabled(false);
    // The program reads its settings when it starts: an installed service is restarted.
    m_service->run(
        [](ITftpService& s) {
            const TftpServiceState state = s.query();
            // With no service to restart this counts as success, and the sheet closes without a
            // message.
            if (state == TftpServiceState::Unavailable || state == TftpServiceState::NotInstalled)
                return true;
            // The start is attempted only after a successful stop; if either fails, the error text
            // is passed to the function below.
            return s.stop() && s.start();
        },
        [this](bool ok, const QString& error) {
            if (!ok)
                m_message(this, QString::fromStdString(fax::platform::formatString(
                                    fax::strid::TFTP_RESTART_FAILED, {error.toStdString()})));
            // The base method is called, since this class's own would return at the disabled
            // button. The sheet closes even after a failed restart, because the settings are
            // already saved by then.
            QDialog::accept();
        });
}

void showTFTPSettings(QWidget* parent) {
    CTFTPServerSettings settings;
    settings.load();
    // Declared before the sheet so that it is destroyed after it: the service page ends its
    // background work, which uses the service, while the service still exists.
    const std::unique_ptr<ITftpService> service = makeTftpService(defaultTftpServicePaths());
    CSheetTFTP sheet(settings, *service, parent);
    sheet.exec();
}

void LinkTftpSettings() {
    // Must run before the settings are opened through the window links; the framework then reaches
    // the sheet by this function pointer.
    faxWindowLinks().tftpSettings = showTFTPSettings;
}
