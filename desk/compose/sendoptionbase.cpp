/*
 * Gathers the recipients, sending account, send time, remark and attachments of one fax and writes
 * them into the job held by the sheet's context. onInitDialog finds the controls, fills them and
 * connects the buttons; until it has run, the list methods do nothing and applyPage fails.
 * Recipients live in the job and attachments in the sheet's page list, so a change goes there
 * first and the visible list is then rebuilt, which keeps row numbers equal to stored indexes.
 * Remark and send time wait in members until applyPage stores them, and applyPage converts the
 * attachments last.
 */
#include "desk/compose/sendoptionbase.h"

#include <QCompleter>
#include <QDateEdit>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStringListModel>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <cerrno>
#include <ctime>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "desk/compose/sendrecipients.h"
#include "desk/controls/inputcontrols.h"
#include "desk/framework/menudata.h"
#include "desk/framework/messageboxx.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/shelldialogs.h"
#include "desk/libraries/faxfactories.h"
#include "framework.h"
#include "iconfigfactory.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"
#include "ifaxsendfiledata.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/resourcechain.h"
#include "platform/safefile.h"
#include "platform/text.h"
#include "print/render/printfile.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

// Width in pixels that a TIFF must match exactly before addFile asks for a ready copy.
constexpr int kFaxPageWidth = 1728;

// Null when there is no factory, so callers test the result and fall back or skip the setting.
IFaxOptionConfig* pageOptions() {
    IConfigFactory* factory = GetConfigFactory();
    return factory ? factory->getOptionConfig() : nullptr;
}

void warn(unsigned id) {
    CMessageBoxX(fax::platform::loadString(id), nullptr, MB_OK | MB_ICONWARNING, nullptr, 0)
        .DoModal();
}

// std::tm counts years from 1900 and months from 0, so 1 January 2000 becomes tm_year 100, tm_mon
// 0, tm_mday 1.
std::tm tmOf(const QDate& date, const QTime& time) {
    std::tm t{};
    t.tm_year = date.year() - 1900;
    t.tm_mon = date.month() - 1;
    t.tm_mday = date.day();
    t.tm_hour = time.hour();
    t.tm_min = time.minute();
    t.tm_sec = time.second();
    return t;
}

}  // namespace

// ---- CEnumString

CEnumString::CEnumString(std::string key) : m_key(std::move(key)) {
    // Reading the names is enough, because addString stores the same text as both name and data.
    for (const std::string& name :
         fax::platform::registry().valueNames(fax::platform::RegRoot::CurrentUser, m_key))
        m_strings << QString::fromStdString(name);
}

// The comparison is case-sensitive, so "Bob" and "bob" are kept as two entries although the
// completer matches them alike.
bool CEnumString::addString(const std::string& text) {
    const QString entry = QString::fromStdString(text);
    if (text.empty() || m_strings.contains(entry))
        return false;
    // The entry joins the list before the write, so it is offered for as long as this object lives
    // even when the registry refuses it.
    m_strings << entry;
    return fax::platform::registry().setString(fax::platform::RegRoot::CurrentUser, m_key, text,
                                               text);
}

// ---- CFaxSendOptionBase

CFaxSendOptionBase::CFaxSendOptionBase(CFaxSendSheet& sheet)
    : CSendSheetPage(127, "基本", &sheet), m_sheet(sheet) {
    // Both values are copied now because onInitDialog fills the controls from the members. Without
    // a job the remark is empty and the time is 0, which means send at once.
    if (IFaxSendFileData* data = context()->getSendData()) {
        m_remarkText = data->getJobTag();
        m_sendTime = data->getSendTime();
    }
}

void CFaxSendOptionBase::onInitDialog() {
    QWidget* f = form();
    IFaxOptionConfig* options = pageOptions();
    // Read once per page; commitTypedRecipient hands it to typedRecipient each time a recipient is
    // split.
    m_separator = options ? options->getAddrSplitSign() : std::string(",,,,,,,,,");
    m_receiver = control<QLineEdit>(5298);
    // The plain controls are replaced before anything is filled or connected, so the values and
    // signals set below belong to the final widgets.
    m_number = replaceResControl<CDailEdit, QLineEdit>(f, 5286);
    m_extension = replaceResControl<CDailEdit, QLineEdit>(f, 5221);
    m_accounts = replaceResControl<CFaxComboBox, QComboBox>(f, 5194);
    m_attachments = replaceResControl<CExListBox, QListWidget>(f, 5384);
    m_accountLabel = f->findChild<QLabel*>("l5537");
    m_recipients = control<QTreeWidget>(5385);
    m_remarks = control<QLineEdit>(5255);
    m_now = control<QRadioButton>(5444);
    m_atTime = control<QRadioButton>(5445);
    m_date = control<QDateEdit>(5204);
    m_clock = control<QTimeEdit>(5624);
    // If one of these is missing, the page stops here, neither filled nor connected.
    if (!m_receiver || !m_number || !m_extension || !m_accounts || !m_accountLabel ||
        !m_attachments || !m_recipients || !m_remarks || !m_now || !m_atTime || !m_date || !m_clock)
        return;

    // A null server still gets an entry, with an empty caption. Skipping it would shift the later
    // ones, and the combo index must stay the position in getSendServers, which selectServer is
    // given.
    for (IFaxFolder* server : context()->getSendServers())
        m_accounts->addItem(QString::fromStdString(server ? server->getCaption() : ""));
    const auto& servers = context()->getSendServers();
    for (std::size_t i = 0; i < servers.size(); ++i)
        if (servers[i] == context()->getServer())
            m_accounts->setCurrentIndex(static_cast<int>(i));
    // The current moment is only the starting value; a stored send time replaces it further down.
    const QDateTime now = QDateTime::currentDateTime();
    m_date->setDate(now.date());
    m_clock->setTime(now.time());
    showAccountRow();

    // The resource holds the column titles in one string, parted by '|'.
    const QStringList columns = resString(fax::strid::RECIPIENT_COLUMNS).split('|');
    m_recipients->setColumnCount(3);
    m_recipients->setHeaderLabels(columns);
    const int widths[] = {150, 100, 150};
    for (int c = 0; c < 3; ++c)
        m_recipients->setColumnWidth(c, widths[c]);
    showRecipients();

    m_completion = std::make_unique<CEnumString>(kCompletionKey);
    m_completionModel = new QStringListModel(m_completion->strings(), this);
    auto* completer = new QCompleter(m_completionModel, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_receiver->setCompleter(completer);

    const QStringList tips = resString(fax::strid::SEND_SHEET_TIPS).split('|');
    // Pairs of button id and icon id, in the order of their tips. The tips for these buttons start
    // at index 4, so with all five present 5062 takes tip 4 and 5413 takes tip 8.
    const std::pair<unsigned, unsigned> buttons[] = {
        {5062, 2083}, {5063, 2082}, {5668, 2081}, {5041, 2085}, {5413, 2084}};
    int tip = 4;
    for (const auto& [id, icon] : buttons)
        if (auto* button = control<QToolButton>(id)) {
            // A tip may hold two lines: the first is the caption used when the icon can't be
            // loaded, the second the tooltip. With a single line, that line serves as both.
            const QStringList parts = tips.value(tip++).split('\n');
            button->setIcon(resIcon(icon));
            if (button->icon().isNull())
                button->setText(parts.value(0));
            button->setToolTip(parts.value(parts.size() > 1 ? 1 : 0));
        }
    m_now->setChecked(m_sendTime == 0);
    m_atTime->setChecked(m_sendTime != 0);
    // A stored time is in seconds since the epoch and is shown in local time, split over the date
    // and clock boxes.
    if (m_sendTime != 0) {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(m_sendTime);
        m_date->setDate(when.date());
        m_clock->setTime(when.time());
    }
    m_date->setEnabled(m_sendTime != 0);
    m_clock->setEnabled(m_sendTime != 0);
    m_remarks->setText(QString::fromStdString(m_remarkText));
    showAttachments();

    connect(control<QPushButton>(5031), &QPushButton::clicked, this, [this] {
        // An empty number is refused unless the receiver text contains '<'. Such a text goes on to
        // commitTypedRecipient, where typedRecipient decides whether it gives a recipient.
        if (fax::text::trim(m_number->text().toStdString()).empty() &&
            !m_receiver->text().contains('<')) {
            warn(fax::strid::FAX_NUMBER_EMPTY);
            return;
        }
        commitTypedRecipient();
    });
    connect(control<QPushButton>(5049), &QPushButton::clicked, this, [this] {
        // With nothing selected the row is -1. It is tested before the cast to unsigned, which
        // would otherwise turn it into a huge index.
        const int row = m_recipients->indexOfTopLevelItem(m_recipients->currentItem());
        IFaxSendFileData* data = context()->getSendData();
        if (row < 0 || !data || static_cast<unsigned>(row) >= data->getDestCount())
            return;
        data->removeDest(static_cast<unsigned>(row));
        showRecipients();
    });
    auto* book = control<QPushButton>(5072);
    // The address book is reached through a hook; while none is installed the button stays
    // disabled.
    book->setEnabled(static_cast<bool>(faxWindowLinks().pickRecipients));
    connect(book, &QPushButton::clicked, this, &CFaxSendOptionBase::onAddressBook);
    // activated comes only from a choice made by the user, so the setCurrentIndex calls on this
    // page don't run onAccountChanged.
    connect(m_accounts, &QComboBox::activated, this, &CFaxSendOptionBase::onAccountChanged);
    connect(m_now, &QRadioButton::clicked, this, [this] {
        m_date->setEnabled(false);
        m_clock->setEnabled(false);
    });
    // Choosing a timed send starts again from the current moment. The clicked signal is not raised
    // by setChecked, so a stored send time shown above survives the opening of the page.
    connect(m_atTime, &QRadioButton::clicked, this, [this] {
        const QDateTime now = QDateTime::currentDateTime();
        m_date->setDate(now.date());
        m_clock->setTime(now.time());
        m_date->setEnabled(true);
        m_clock->setEnabled(true);
    });
    connect(control<QToolButton>(5062), &QToolButton::clicked, this,
            &CFaxSendOptionBase::onAttachMenu);
    connect(control<QToolButton>(5063), &QToolButton::clicked, this,
            &CFaxSendOptionBase::onDeleteAttachment);
    connect(control<QToolButton>(5668), &QToolButton::clicked, this,
            &CFaxSendOptionBase::onViewAttachment);
    // -1 moves the attachment one row up, 1 one row down.
    connect(control<QToolButton>(5041), &QToolButton::clicked, this, [this] { onMove(-1); });
    connect(control<QToolButton>(5413), &QToolButton::clicked, this, [this] { onMove(1); });
    auto* edit = control<QPushButton>(5079);
    edit->setEnabled(static_cast<bool>(faxWindowLinks().openStampFrameModal));
    connect(edit, &QPushButton::clicked, this, [this] { m_sheet.requestStamp(); });
}

// The account choice shows only for a new job and only when the server root has more than one
// child; with a single account there is nothing to choose.
void CFaxSendOptionBase::showAccountRow() {
    IFaxFolder* root = GetServerFactoryFolder();
    const bool shown = context()->isNewJob() && root && root->getChildCount() > 1;
    m_accountLabel->setVisible(shown);
    m_accounts->setVisible(shown);
}

// Rebuilds the list from the job, one row per recipient in job order. The delete button relies on
// this when it passes the row to removeDest.
void CFaxSendOptionBase::showRecipients() {
    if (!m_recipients)
        return;
    m_recipients->clear();
    IFaxSendFileData* data = context()->getSendData();
    const unsigned count = data ? data->getDestCount() : 0;
    for (unsigned i = 0; i < count; ++i) {
        IFaxSendFileData::DEST_DATA dest;
        data->getDest(i, &dest);
        // A recipient without a name shows its number in the first column too: an empty receiver
        // with number 123 gives 123 in both columns.
        const std::string shown = dest.receiver.empty() ? dest.number : dest.receiver;
        // Passing the tree as parent both adds the row and makes the tree its owner, so clear()
        // deletes it.
        new QTreeWidgetItem(m_recipients,
                            {QString::fromStdString(shown), QString::fromStdString(dest.number),
                             QString::fromStdString(dest.subaddress)});
    }
}

// Row i is attachment i of the sheet; delete, move and view use the selected row as that index.
void CFaxSendOptionBase::showAttachments() {
    if (!m_attachments)
        return;
    m_attachments->clear();
    m_attachments->addItems(m_sheet.attachments());
}

// Turns the three typed fields into one recipient of the job. If typedRecipient finds none, the
// fields and the job stay as they are; otherwise the fields are emptied for the next one.
bool CFaxSendOptionBase::commitTypedRecipient() {
    if (!m_receiver)
        return false;
    TypedRecipient typed{m_receiver->text().toStdString(), m_number->text().toStdString(),
                         m_extension->text().toStdString()};
    const std::optional<RecipientEntry> entry = typedRecipient(typed, m_separator);
    if (!entry)
        return false;
    if (!entry->completion.empty() && m_completion) {
        // A failed registry write only means the entry is not offered next time.
        static_cast<void>(m_completion->addString(entry->completion));
        // The model holds its own copy of the list, so it has to be given the new one before the
        // entry can be offered.
        m_completionModel->setStringList(m_completion->strings());
    }
    if (IFaxSendFileData* data = context()->getSendData())
        data->addDest(entry->dest);
    m_receiver->clear();
    m_number->clear();
    m_extension->clear();
    showRecipients();
    return true;
}

void CFaxSendOptionBase::onAddressBook() {
    const auto& pick = faxWindowLinks().pickRecipients;
    std::vector<BookRecipient> picked;
    // A false result from the hook leaves the job and the list untouched.
    if (!pick || !pick(this, &picked))
        return;
    if (IFaxSendFileData* data = context()->getSendData())
        for (const BookRecipient& r : picked) {
            // Picked entries go into the job field by field, without passing through
            // typedRecipient or the completion list.
            IFaxSendFileData::DEST_DATA dest;
            dest.number = r.number;
            dest.subaddress = r.subaddress;
            dest.receiver = r.receiver;
            data->addDest(dest);
        }
    showRecipients();
}

void CFaxSendOptionBase::onAccountChanged(int index) {
    putValues();
    if (!context()->isNewJob())
        return;
    // The account must be switched before the rest: the rights asked for below are those under the
    // newly selected server.
    context()->selectServer(index);
    showAccountRow();
    showRecipients();
    m_sheet.updateFlowCheck(context()->hasRight(IFaxConnectConfig::RIGHT_CREATE_SEND),
                            context()->hasRight(IFaxConnectConfig::RIGHT_CREATE_FLOW));
}

void CFaxSendOptionBase::putValues() {
    m_remarks->setText(QString::fromStdString(m_remarkText));
    m_now->setChecked(m_sendTime == 0);
    m_atTime->setChecked(m_sendTime != 0);
}

// Checks the page, then stores it in the job. The order matters: the typed recipient has to count,
// the account rules need the full recipient list, and conversion comes only when nothing else can
// fail.
bool CFaxSendOptionBase::applyPage() {
    if (!m_receiver)
        return false;
    // A recipient typed but not yet added is taken along. The result is ignored because empty
    // fields are normal once the list has entries.
    commitTypedRecipient();
    IFaxSendFileData* data = context()->getSendData();
    if (!data)
        return false;
    // Only a job in flow mode may go on without a fax recipient.
    if (data->getDestCount() == 0 && context()->getSendMode() != CFaxSendContext::MODE_FLOW) {
        warn(fax::strid::FAX_NUMBER_MISSING);
        return false;
    }
    if (m_sheet.attachments().isEmpty())
        return false;
    // With two or more accounts the configured rules may pick one from the recipients' numbers. A
    // negative result keeps the user's choice.
    if (m_accounts->count() >= 2) {
        std::vector<std::string> numbers, accounts;
        for (unsigned i = 0; i < data->getDestCount(); ++i) {
            IFaxSendFileData::DEST_DATA dest;
            data->getDest(i, &dest);
            numbers.push_back(dest.number);
        }
        // The captions are passed in combo order, so the index that comes back fits both the combo
        // and selectServer.
        for (int i = 0; i < m_accounts->count(); ++i)
            accounts.push_back(m_accounts->itemText(i).toStdString());
        IConfigFactory* factory = GetConfigFactory();
        const int chosen =
            accountByRules(numbers, factory ? factory->getRules() : nullptr, accounts);
        if (chosen >= 0) {
            // Setting the index in code raises no activated signal, so the server has to be
            // selected explicitly as well.
            m_accounts->setCurrentIndex(chosen);
            context()->selectServer(chosen);
        }
    }
    m_remarkText = m_remarks->text().toStdString();
    data->setJobTag(m_remarkText);
    // Date and clock are handed over separately, with the current time for reference. The clock
    // box has no day of its own, so 1 January 2000 fills the date fields of its tm.
    m_sendTime = sendTimeFor(m_atTime->isChecked(), tmOf(m_date->date(), {}),
                             tmOf({2000, 1, 1}, m_clock->time()), std::time(nullptr));
    data->setSendTime(m_sendTime);
    // The account is remembered by its caption, not by its index.
    if (m_accounts->count() > 0 && m_accounts->currentIndex() >= 0)
        if (IFaxOptionConfig* options = pageOptions())
            options->setLastSendServer(m_accounts->currentText().toStdString());
    // With m_keepAttachments set, the short-circuit skips the conversion and the page succeeds.
    // Otherwise the conversion's result is the page's result.
    return m_keepAttachments || context()->convertAttachments();
}

// Records the file twice in the page list: path is the file as chosen, pageFile the one its pages
// come from. They differ only when a ready copy was made.
void CFaxSendOptionBase::addFile(const QString& path, bool caseBlind) {
    QString pageFile = path;
    // Without caseBlind "SCAN.TIF" is not taken for a TIFF and is added as it is; with it the
    // lower-cased "scan.tif" matches.
    const QString compared = caseBlind ? path.toLower() : path;
    if (compared.endsWith(".tif") || compared.endsWith(".tiff")) {
        QImageReader reader(path);
        // An image that can't be read reports width -1, so it fails this test and keeps its own
        // path.
        if (reader.size().width() == kFaxPageWidth) {
            // An empty result means there is no copy; the original then stays the page file.
            const QString copy = CSendPageList::readyCopy(path);
            if (!copy.isEmpty())
                pageFile = copy;
        }
    }
    m_sheet.pages().append(path, pageFile);
    m_sheet.setModified(true);
    showAttachments();
}

void CFaxSendOptionBase::addChosenFiles(const QStringList& files) {
    for (const QString& chosen : files) {
        // Names are compared lower-cased; the file keeps its own name.
        const QString lower = chosen.toLower();
        if (!canPrintFileByType(lower.toStdString())) {
            if (lower.endsWith(".oif"))
                continue;
            CMessageBoxX ask(fax::platform::formatString(fax::strid::ATTACHMENT_NO_PRINT_PROGRAM,
                                                         {lower.toStdString()}),
                             nullptr, MB_YESNO | MB_ICONQUESTION, nullptr, 0);
            if (ask.DoModal() == IDYES)
                continue;
        }
        // File names chosen by a user may end in .TIF as well as .tif, hence the case-blind match.
        addFile(chosen, true);
    }
}

void CFaxSendOptionBase::onAttachMenu() {
    // Asked before the menu opens; a refusal leaves the attachments as they were.
    if (!m_sheet.confirmDropStamp())
        return;
    std::vector<MenuEntry> entries;
    std::string error;
    if (!parseMenu(fax::platform::loadResource("MENU", fax::menuid::ATTACH), entries, error))
        return;
    // Composing needs a word processor on this desktop.
    const std::vector<std::string> writer = wordProcessorCommand();
    QMenu menu(this);
    for (const MenuEntry& entry : entries) {
        if (entry.kind != MenuEntry::ITEM)
            continue;
        QAction* action = menu.addAction(QString::fromStdString(entry.text));
        // The command id travels with the action and is read back once the menu closes, so the
        // order and wording of the entries don't matter.
        action->setData(entry.id);
        if (entry.id == fax::cmdid::ATTACH_COMPOSE)
            action->setEnabled(!writer.empty());
    }
    auto* button = control<QToolButton>(5062);
    // Opens the menu at the button's lower left corner and waits; null means it was closed without
    // a choice.
    QAction* chosen = menu.exec(button->mapToGlobal(QPoint(0, button->height())));
    if (!chosen)
        return;
    const unsigned id = chosen->data().toUInt();
    if (id == fax::cmdid::ATTACH_FILES) {
        const QString filters =
            qtFileFilter(resString(fax::strid::ATTACH_FILE_FILTER).toStdString());
        // A cancelled dialog returns an empty list, for which addChosenFiles does nothing.
        addChosenFiles(QFileDialog::getOpenFileNames(this, QString(), QString(), filters));
    } else if (id == fax::cmdid::ATTACH_SCAN) {
        m_sheet.runAction(CFaxSendSheet::ACTION_SCAN);
    } else if (id == fax::cmdid::ATTACH_COMPOSE && !writer.empty()) {
        // What the user prints from it to the fax printer comes back to the open sheet.
        fax::platform::SpawnOptions detached;
        detached.newSession = true;
        detached.nullStreams = true;
        detached.closeOtherFds = true;
        const auto run = fax::platform::startProcess(writer, detached);
        if (!run.started)
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, writer.front(), run.error);
    }
}

// -1 when nothing is selected or the list has not been created; callers test for a negative row.
int CFaxSendOptionBase::selectedAttachment() const {
    return m_attachments ? m_attachments->currentRow() : -1;
}

void CFaxSendOptionBase::onDeleteAttachment() {
    const int row = selectedAttachment();
    // The selection is checked first, so the question about the stamp never appears when there is
    // nothing to delete.
    if (row < 0 || !m_sheet.confirmDropStamp())
        return;
    if (m_sheet.pages().remove(row)) {
        m_sheet.setModified(true);
        showAttachments();
    }
}

void CFaxSendOptionBase::onMove(int delta) {
    const int row = selectedAttachment();
    // Stops at both ends: with three attachments, moving row 2 by 1 would give 3, and moving row 0
    // by -1 would give -1. Both return before the stamp question.
    if (row < 0 || row + delta < 0 || row + delta >= m_sheet.pages().count() ||
        !m_sheet.confirmDropStamp())
        return;
    if (m_sheet.pages().move(row, delta)) {
        m_sheet.setModified(true);
        showAttachments();
    }
}

void CFaxSendOptionBase::onViewAttachment() {
    const int row = selectedAttachment();
    if (row < 0)
        return;
    const QString name = m_sheet.attachments().value(row);
    const QString ext = QFileInfo(name).suffix().toLower();
    const auto& stampViewer = faxWindowLinks().openStampFrameModal;
    // OIF and TIFF files open in the stamp viewer when its hook is installed; anything else, or a
    // missing hook, goes to the desktop's default program.
    if ((ext == "oif" || ext == "tif" || ext == "tiff") && stampViewer)
        stampViewer(name);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(name));
}
