/*
 * Runs the send window from its opening to a finished submission. A requested action is remembered
 * in m_pendingAction; attachments that are not fax pages yet are printed one after another, and as
 * their pages come back through addPageFile the action is run again. withMerged then joins the
 * page files into one fax, which is attached to the job and sent or stamped, or is mailed or
 * shown. m_modified and m_stamped decide whether that merged file still stands or must be made
 * again. CFaxSendContext holds the job and the servers it may go to.
 */
#include "desk/compose/sendsheet.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "desk/compose/sendoptionbase.h"
#include "desk/compose/sendoptionpages.h"
#include "desk/framework/messageboxx.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/worktask.h"
#include "desk/libraries/faxfactories.h"
#include "framework.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxconnectconfig.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"
#include "ifaxsendfiledata.h"
#include "platform/resourcechain.h"
#include "print/render/faxrenderhelper.h"
#include "resources/stringids.h"

namespace {

// The pause between handing over one attachment for printing and the next.
constexpr int kPrintGapMs = 800;
// The wait between hiding the sheet and starting the submission.
constexpr int kHideBeforeSendMs = 1000;
constexpr int kTopStripHeight = 20;

// Either right is enough, because the same sheet creates both faxes and forwards; updateFlowCheck
// later narrows the mode to the right that is there.
bool maySend(IFaxConnectConfig* account) {
    return account && (account->hasRight(IFaxConnectConfig::RIGHT_CREATE_SEND) ||
                       account->hasRight(IFaxConnectConfig::RIGHT_CREATE_FLOW));
}

QStringList splitWords(unsigned id) {
    return resString(id).split('|');
}

// A string with fewer parts than expected gives an empty text instead of an index past the end.
QString word(const QStringList& words, int index) {
    return index < words.size() ? words[index] : QString();
}

// The tool tip's short text and its long one ("short\nlong").
void setTip(QToolButton* button, const QString& tip, unsigned icon) {
    // Without a line break the one text serves as both the short and the long form.
    const QStringList parts = tip.split('\n');
    button->setIcon(resIcon(icon));
    if (button->icon().isNull())
        button->setText(parts.value(0));
    button->setToolTip(parts.value(parts.size() > 1 ? 1 : 0));
    button->setAutoRaise(true);
}

void removeFile(const QString& path) {
    if (!path.isEmpty())
        static_cast<void>(QFile::remove(path));  // gone or never made: nothing to keep
}

}  // namespace

// ---- CFaxSendContext

CFaxSendContext::CFaxSendContext(IFaxFile* record, IFaxFlowFileData::DEST_DATA* flowDest,
                                 IFaxFolder* server, Ownership ownership)
    : m_record(record),
      m_borrowed(ownership == BorrowsRecord),
      m_flowDest(flowDest ? flowDest : new IFaxFlowFileData::DEST_DATA),
      m_data(record ? FaxFileHelper::getSendFileProperty(record) : nullptr),
      m_server(server) {
    IConfigFactory* config = GetConfigFactory();
    IFaxOptionConfig* options = config ? config->getOptionConfig() : nullptr;
    // The limits from the options go into the job here, before any page exists, so pages that read
    // the job start from them.
    if (m_data && options) {
        IFaxOptionConfig::CFaxSendOptionData defaults;
        options->getSendOptionData(defaults);
        m_data->setMaxDials(defaults.maxDials);
        m_data->setMaxTries(defaults.maxTries);
    }
    collectSendServers();
}

CFaxSendContext::~CFaxSendContext() {
    // m_record would delete the record on its way out, so a borrowed one is let go first.
    if (m_borrowed)
        static_cast<void>(m_record.release());  // the caller's record
}

bool CFaxSendContext::isNewJob() const {
    return m_data && m_data->isAttachPending();
}

void CFaxSendContext::collectSendServers() {
    m_servers.clear();
    if (!m_data)
        return;
    if (!isNewJob()) {
        // A job that already lies on a server keeps its server.
        IFaxConnectConfig* account = getConnectConfig();
        // A record on the server keeps its server even when the account may not create anything;
        // other records need one of the two rights. If neither holds, the list stays empty.
        if (account && (m_record->isServerRecord() || maySend(account)))
            m_servers.push_back(m_server);
        return;
    }
    IConfigFactory* config = GetConfigFactory();
    IFaxOptionConfig* options = config ? config->getOptionConfig() : nullptr;
    const std::string last = options ? options->getLastSendServer() : std::string();
    IFaxFolder* root = GetServerFactoryFolder();
    const int count = root ? root->getChildCount() : 0;
    IFaxFolder* byCaption = nullptr;
    for (int i = 0; i < count; ++i) {
        IFaxFolder* node = root->getChild(static_cast<unsigned>(i));
        if (!node || !maySend(FaxHostHelper::getConnectConifg(node)))
            continue;
        m_servers.push_back(node);
        // When two servers carry the same caption, the first one is taken as the last used.
        if (!last.empty() && !byCaption && node->getCaption() == last)
            byCaption = node;
    }
    // The last used server comes first, then the first permitted one. With none permitted m_server
    // still gets the first child, but m_servers stays empty, and that list is what LinkSendSheet
    // tests before it makes a sheet.
    if (byCaption)
        m_server = byCaption;
    else if (!m_servers.empty())
        m_server = m_servers.front();
    else if (count > 0)
        m_server = root->getChild(0);
}

void CFaxSendContext::selectServer(int index) {
    // An index out of range, such as the -1 of an empty selection, keeps the current server.
    if (index >= 0 && index < static_cast<int>(m_servers.size()))
        m_server = m_servers[static_cast<std::size_t>(index)];
}

IFaxConnectConfig* CFaxSendContext::getConnectConfig() const {
    return m_server ? FaxHostHelper::getConnectConifg(m_server) : nullptr;
}

bool CFaxSendContext::hasRight(int right) const {
    IFaxConnectConfig* account = getConnectConfig();
    return account && account->hasRight(right);
}

bool CFaxSendContext::hasSecureFax() const {
    IFaxConnectConfig* account = getConnectConfig();
    return account && account->hasPlugin(1);
}

bool CFaxSendContext::convertAttachments() {
    IFaxSendFileData::IAttachFile* attach = m_data ? m_data->getAttachFile() : nullptr;
    // A job without attachment data counts as a failed conversion, and both cases show the last
    // fax error.
    if (!attach || !attach->convertToSendFile()) {
        ShowLastFaxError();
        return false;
    }
    return true;
}

bool CFaxSendContext::openStampEditor() {
    if (!convertAttachments())
        return false;
    // Without a linked stamp window nothing opens, yet the result is true: it tells that the
    // conversion worked, not that a stamp was placed.
    if (const auto& open = faxWindowLinks().openStampFrameModal)
        open(QString::fromStdString(m_data->getAttachFile()->getDocumentPath()));
    return true;
}

// ---- the page makers

SendSheetPageMakers& sendSheetPageMakers() {
    // Made at the first call, so makers can be set before any sheet exists and whatever the order
    // of static initialisation.
    static SendSheetPageMakers makers;
    return makers;
}

// ---- CFaxSendSheet

CFaxSendSheet::CFaxSendSheet(CFaxSendContext* context, QWidget* parent)
    : QDialog(parent), m_context(context) {
    setObjectName("sendSheet");
    setWindowTitle(resString(fax::strid::SEND_SHEET_CAPTION));
    const QStringList buttonTexts = splitWords(fax::strid::SEND_SHEET_BUTTONS);
    const QStringList toolTips = splitWords(fax::strid::SEND_SHEET_TIPS);
    const std::string spool = CFaxAppUtils::getLocalSpoolDir();
    // The merge, ready copies and scans are written there.
    static_cast<void>(QDir().mkpath(QString::fromStdString(spool)));  // a write there fails
    m_mergedFile = QString::fromStdString(spool + "faxsend.tif");
    m_previewFile = QString::fromStdString(spool + "faxpreview.tif");
    // withMerged accepts an existing merged file as long as nothing is modified, so one left by an
    // earlier sheet must go before this sheet starts.
    removeFile(m_mergedFile);
    removeFile(m_previewFile);
    m_saveBack.folderType = IFaxFolder::TYPE_LOCAL_DRAFT;

    auto* column = new QVBoxLayout(this);
    // The strip above the tabs: save, preview and mail at the left, the forwarding box right.
    auto* strip = new QHBoxLayout;
    strip->setSpacing(1);
    m_saveButton = new QToolButton(this);
    m_previewButton = new QToolButton(this);
    m_mailButton = new QToolButton(this);
    // Each button is paired with its index in the tips string and its icon; ids below runs in the
    // same order and is read along with it by n.
    const std::pair<QToolButton*, std::pair<int, unsigned>> icons[] = {
        {m_saveButton, {0, 2080}}, {m_previewButton, {1, 2088}}, {m_mailButton, {2, 2086}}};
    const unsigned ids[] = {5035, 5043, 5048};
    int n = 0;
    for (const auto& [button, tip] : icons) {
        button->setObjectName(QString("c%1").arg(ids[n++]));
        button->setFixedSize(21, 21);
        setTip(button, word(toolTips, tip.first), tip.second);
        strip->addWidget(button);
    }
    strip->addStretch();
    m_flowCheck = new QCheckBox(resString(fax::strid::FLOW_CAPTION), this);
    m_flowCheck->setObjectName("c393");
    m_flowCheck->setFixedHeight(kTopStripHeight);
    strip->addWidget(m_flowCheck);
    column->addLayout(strip);

    m_tabs = new QTabWidget(this);
    column->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_ok->setText(word(buttonTexts, 1));
    m_cancel->setText(word(buttonTexts, 2));
    m_ok->setObjectName("c1");
    m_cancel->setObjectName("c2");
    m_ok->setDefault(true);
    column->addWidget(buttons);

    m_base = new CFaxSendOptionBase(*this);
    addPage(m_base);
    const SendSheetPageMakers& makers = sendSheetPageMakers();
    if (makers.advanced)
        addPage(m_advanced = makers.advanced(*this));
    if (makers.flow) {
        // The forwarding page is made now but gets its tab only in showFlowPage. Being a child of
        // the sheet, it is destroyed with it even if it was never shown.
        m_flow = makers.flow(*this);
        m_flow->setParent(this);
        m_flow->hide();
    }

    connect(m_ok, &QPushButton::clicked, this, &CFaxSendSheet::onSendFax);
    connect(m_cancel, &QPushButton::clicked, this, &CFaxSendSheet::onCancelSend);
    connect(m_mailButton, &QToolButton::clicked, this, &CFaxSendSheet::onMail);
    connect(m_saveButton, &QToolButton::clicked, this, [this] { runAction(ACTION_SAVE); });
    // The preview page comes with the room that builds it.
    m_previewButton->setEnabled(static_cast<bool>(makers.preview));
    connect(m_previewButton, &QToolButton::clicked, this, [this] {
        // The first press makes the page and later ones only switch to it. Switching fires
        // currentChanged, which builds the form and lets the page ask for its preview.
        if (!m_preview) {
            if (!sendSheetPageMakers().preview)
                return;
            addPage(m_preview = sendSheetPageMakers().preview(*this));
        }
        m_tabs->setCurrentWidget(m_preview);
    });
    // clicked reports only the user's own presses, so setChecked in updateFlowCheck doesn't come
    // through here and that method calls showFlowPage itself.
    connect(m_flowCheck, &QCheckBox::clicked, this, [this](bool on) { showFlowPage(on); });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // The page left runs its leaving step; none of the sheet's pages refuses to go.
        if (m_activePage && m_activePage->created())
            static_cast<void>(m_activePage->onKillActive());
        m_activePage = qobject_cast<CSendSheetPage*>(m_tabs->widget(index));
        if (m_activePage) {
            m_activePage->create();
            m_activePage->onSetActive();
        }
    });
    // The first tab became current before the handler above was connected, so the base page's
    // build and activation are run by hand and m_activePage is set to match.
    m_base->create();
    m_base->onSetActive();
    m_activePage = m_base;

    // With both rights the user chooses; otherwise the account's one right decides.
    const bool sendRight = m_context->hasRight(IFaxConnectConfig::RIGHT_CREATE_SEND);
    const bool flowRight = m_context->hasRight(IFaxConnectConfig::RIGHT_CREATE_FLOW);
    // Comes after m_activePage is set, because it may open the forwarding tab and so run the tab
    // change handler.
    updateFlowCheck(sendRight, flowRight);
    resize(sizeHint().expandedTo(QSize(560, 500)));
}

CFaxSendSheet::~CFaxSendSheet() {
    m_work.reset();  // a running submission ends before the record goes
    // The merge has to end as well before its output file is removed below.
    m_merge.reset();
    deleteTemporaryFiles();
}

void CFaxSendSheet::addPage(CSendSheetPage* page) {
    m_tabs->addTab(page, page->title());
}

void CFaxSendSheet::addAttachment(const QString& file) {
    if (confirmDropStamp())
        m_base->addFile(file);
}

void CFaxSendSheet::addPageFile(const QString& file) {
    if (!confirmDropStamp()) {
        // The sheet has taken over the page file, so a page that is turned down is deleted here.
        removeFile(file);
        return;
    }
    switch (m_pages.fillOldest(file)) {
        case CSendPageList::Fill::Filled:
            setModified(true);
            attachmentsChanged();
            // Runs after each page that fills a slot. Send, stamp and mail test isAllPrinted
            // themselves and return early while pages are still out, so it is the last page that
            // sets them going.
            runAction(m_pendingAction);
            return;
        case CSendPageList::Fill::Abandoned:
            // Its attachment was removed while it printed.
            removeFile(file);
            runAction(m_pendingAction);
            return;
        case CSendPageList::Fill::NoSlot:
            m_pages.append(file, file);
            setModified(true);
            attachmentsChanged();
            return;
    }
}

void CFaxSendSheet::attachmentsChanged() {
    m_base->showAttachments();
}

void CFaxSendSheet::runAction(int action) {
    switch (action) {
        case ACTION_SEND:
            sendFax();
            break;
        case ACTION_SAVE:
            saveDraft();
            break;
        case ACTION_STAMP:
            stampFax();
            break;
        case ACTION_MAIL:
            mailFax();
            break;
        case ACTION_PREVIEW:
            previewFax();
            break;
        case ACTION_CLEAR:
            m_pendingAction = ACTION_NONE;
            break;
        case ACTION_SCAN:
            scanPages();
            break;
        // ACTION_NONE ends here too, which lets addPageFile run the pending action without asking
        // whether there is one.
        default:
            break;
    }
}

bool CFaxSendSheet::confirmDropStamp() {
    if (!isStamped())
        return true;
    CMessageBoxX box(fax::platform::loadString(fax::strid::DROP_STAMP_QUESTION), nullptr,
                     MB_YESNO | MB_ICONQUESTION, nullptr, 0);
    if (box.DoModal() != IDYES)
        return false;
    // Both flags change together: without m_modified, withMerged would go on using the stamped
    // file. The flag is set directly, not through setModified, so no preview is requested from
    // here.
    m_stamped = false;
    m_modified = true;
    return true;
}

void CFaxSendSheet::setModified(bool modified) {
    m_modified = modified;
    // Only a preview the user is looking at is renewed at once; otherwise the flag waits until the
    // page becomes active and asks for itself.
    if (modified && m_preview && m_preview->created() && m_tabs->currentWidget() == m_preview)
        requestPreview();
}

bool CFaxSendSheet::isStamped() const {
    // The stamps live in the merged file, so the flag counts only while that file is there;
    // deleting the file ends the stamped state.
    return m_stamped && QFileInfo::exists(m_mergedFile);
}

void CFaxSendSheet::setStamped(bool stamped) {
    m_stamped = stamped && QFileInfo::exists(m_mergedFile);
}

void CFaxSendSheet::request(int action) {
    // Remembered before anything runs, because a printing pass returns at once and addPageFile
    // later picks the action up from here. A stamped fax needs no printing, since its merged file
    // is complete.
    m_pendingAction = action;
    if (isAllPrinted() || isStamped())
        runAction(action);
    else
        printAttachments();
}

void CFaxSendSheet::requestStamp() {
    request(ACTION_STAMP);
}

void CFaxSendSheet::requestPreview() {
    request(ACTION_PREVIEW);
}

void CFaxSendSheet::updateFlowCheck(bool sendRight, bool flowRight) {
    if (sendRight && flowRight) {
        m_flowCheck->setEnabled(true);
        return;
    }
    m_flowCheck->setEnabled(false);
    // With neither right the box is cleared and the sheet stays in fax mode.
    m_flowCheck->setChecked(flowRight);
    showFlowPage(flowRight);
}

void CFaxSendSheet::showFlowPage(bool show) {
    if (show) {
        // A page that already has its tab is not added again; the send mode is set in either case.
        if (m_flow && m_tabs->indexOf(m_flow) < 0) {
            addPage(m_flow);
            m_tabs->setCurrentWidget(m_flow);
        }
        m_context->setSendMode(CFaxSendContext::MODE_FLOW);
        return;
    }
    if (m_flow && m_tabs->indexOf(m_flow) >= 0) {
        // removeTab doesn't delete the page, so what was typed there comes back when the box is
        // ticked again.
        m_tabs->removeTab(m_tabs->indexOf(m_flow));
        m_flow->hide();
    }
    m_context->setSendMode(CFaxSendContext::MODE_FAX);
}

void CFaxSendSheet::onSendFax() {
    request(ACTION_SEND);
}

void CFaxSendSheet::onMail() {
    request(ACTION_MAIL);
}

void CFaxSendSheet::onCancelSend() {
    FaxRenderHelper::HideProgress();
    // The tasks are ended and the print queue emptied before finish deletes the files they work
    // on. With the queue empty, a printNext still waiting on its timer starts no further
    // attachment.
    m_work.reset();
    if (m_merge)
        m_merge->stop();
    m_merging = false;
    m_printQueue.clear();
    finish();
}

void CFaxSendSheet::reject() {
    // Escape arrives here; the plain QDialog::reject would close the window without ending the
    // tasks or sending sheetDone.
    onCancelSend();
}

void CFaxSendSheet::closeEvent(QCloseEvent* event) {
    // The close itself is refused: finish hides the window, and sheetDone tells the owner that it
    // is over.
    event->ignore();
    onCancelSend();
}

void CFaxSendSheet::finish() {
    // Cancelling and a successful submission both lead here, and the guard keeps sheetDone to a
    // single signal.
    if (m_finished)
        return;
    m_finished = true;
    deleteTemporaryFiles();
    hide();
    emit sheetDone();
}

bool CFaxSendSheet::printAttachments() {
    // The old merge no longer matches once attachments are printed again. Removing it makes
    // withMerged start afresh and isStamped answer false.
    removeFile(m_mergedFile);
    removeFile(m_previewFile);
    if (m_pages.printing())
        return false;
    // All files are checked before the first slot is marked pending, so a missing one stops the
    // pass without leaving slots that no page will fill.
    for (const QString& file : m_pages.pageFiles())
        if (!QFileInfo::exists(file)) {
            CMessageBoxX(
                fax::platform::formatString(fax::strid::ATTACHMENT_MISSING, {file.toStdString()}),
                nullptr, MB_OK | MB_ICONWARNING, nullptr, 0)
                .DoModal();
            return false;
        }
    m_printQueue = m_pages.beginPrinting();
    printNext();
    return true;
}

void CFaxSendSheet::printNext() {
    // The signal tells that the last attachment was handed over for printing, not that its page
    // has come back.
    if (m_printQueue.isEmpty()) {
        emit printingStarted();
        return;
    }
    // One attachment at a time, in list order: a returning page carries no mark of its origin, and
    // fillOldest matches it to its entry by order alone.
    const std::string file = m_printQueue.takeFirst().toStdString();
    if (!m_work)
        m_work = std::make_unique<CWorkTask>();
    // Office documents print through a program that may take its time: beside the UI thread.
    m_work->start(
        [file](std::stop_token) {
            // Whether it printed shows when its page comes back (or never does).
            return FaxRenderHelper::doExecutePrint(file, "");
        },
        CWorkReceiver(this),
        [this](int) { QTimer::singleShot(kPrintGapMs, this, [this] { printNext(); }); });
}

void CFaxSendSheet::withMerged(std::function<void(bool merged)> then) {
    // An unchanged merged file is used again and the callback runs at once; otherwise it runs
    // later, when the merge reports.
    if (QFileInfo::exists(m_mergedFile) && !m_modified)
        return then(true);
    if (m_merging)
        return;  // the merge under way goes on with its own action
    // This copy of the list is what gets merged, and it is compared with the list as it stands
    // when the merge ends.
    const QStringList pages = m_pages.pageFiles();
    std::vector<std::string> inputs;
    for (const QString& file : pages)
        inputs.push_back(file.toStdString());
    if (!m_merge)
        m_merge = std::make_unique<CWorkTask>();
    m_merging = true;
    // Page files may be large or still being written: merged beside the UI thread.
    m_merge->start([inputs = std::move(inputs), output = m_mergedFile.toStdString()](
                       std::stop_token) { return FaxRenderHelper::MergeTiff(inputs, output) != 0; },
                   CWorkReceiver(this),
                   [this, pages, then = std::move(then)](bool merged) {
                       // Cleared before a possible second round, which would otherwise stop at the
                       // m_merging test above.
                       m_merging = false;
                       // If a.oif and b.oif were swapped during the merge, the lists differ and
                       // the merge runs again in the new order. A failed merge isn't repeated but
                       // reported.
                       if (merged && pages != m_pages.pageFiles())
                           return withMerged(then);  // the pages changed meanwhile
                       then(merged);
                   });
}

bool CFaxSendSheet::attachMerged() {
    IFaxSendFileData* data = m_context->getSendData();
    IFaxSendFileData::IAttachFile* attach = data ? data->getAttachFile() : nullptr;
    if (!attach)
        return false;
    // The job may still hold the file of an earlier attempt, for example after a failed
    // submission; clearing first leaves just the merged fax in it.
    attach->detachAll();
    return attach->addFaxFile(m_mergedFile.toStdString()) != 0;
}

void CFaxSendSheet::sendFax() {
    // Disabled first, so a second click can't start another submission; each early way out below
    // enables it again.
    m_ok->setEnabled(false);
    if (m_pages.isEmpty() || (!isAllPrinted() && !isStamped()))
        return m_ok->setEnabled(true);
    withMerged([this](bool merged) {
        if (!merged || !attachMerged())
            return m_ok->setEnabled(true);
        for (CSendSheetPage* page : {static_cast<CSendSheetPage*>(m_base), m_advanced, m_flow}) {
            // A page never opened has nothing to write back, and the forwarding page counts only
            // while it has its tab.
            if (!page || !page->created() || m_tabs->indexOf(page) < 0)
                continue;
            // Each page is brought to the front before it is applied, so a refusal leaves the user
            // on the page concerned. The switch also runs the leaving step of the page before, so
            // the advanced page can be applied twice in a row and its apply step must bear that.
            m_tabs->setCurrentWidget(page);
            if (!page->applyPage())
                return m_ok->setEnabled(true);
        }
        hide();
        QTimer::singleShot(kHideBeforeSendMs, this, [this] { submit(); });
    });
}

void CFaxSendSheet::submit() {
    struct Outcome {
        bool ok = false;
    };
    // The task works on these plain pointers, so the context must outlive it; the destructor ends
    // m_work first for that reason.
    IFaxFile* record = m_context->record();
    IFaxFolder* server = m_context->getServer();
    // In fax mode a destination the forwarding page filled earlier is not sent.
    IFaxFlowFileData::DEST_DATA* forward =
        m_context->getSendMode() == CFaxSendContext::MODE_FLOW ? m_context->flowDest() : nullptr;
    if (!m_work)
        m_work = std::make_unique<CWorkTask>();
    m_work->start(
        [record, server, forward](std::stop_token) {
            std::vector<std::string> jobs;
            return Outcome{FaxHostHelper::send(record, server, &jobs, 0, 0, forward) != 0};
        },
        CWorkReceiver(this),
        [this](Outcome outcome) {
            if (!outcome.ok) {
                // After a failure the sheet comes back with its entries and the merged file still
                // in place, ready for another try.
                show();
                m_ok->setEnabled(true);
                return;
            }
            m_modified = false;
            m_pendingAction = ACTION_NONE;
            finish();
        });
}

void CFaxSendSheet::stampFax() {
    if (m_pages.isEmpty() || (!isAllPrinted() && !isStamped()))
        return;
    withMerged([this](bool merged) {
        if (!merged || !attachMerged())
            return;
        m_context->openStampEditor();
        // The stamped file now stands as the merged fax; with m_modified still set, the next
        // withMerged would merge the pages over it.
        m_modified = false;
        setStamped(true);
        m_pendingAction = ACTION_NONE;
    });
}

void CFaxSendSheet::mailFax() {
    // Set here too, so that an early return leaves the mail waiting for the pages still being
    // printed.
    m_pendingAction = ACTION_MAIL;
    if (m_pages.isEmpty() || !isAllPrinted())
        return;
    withMerged([this](bool merged) {
        if (!merged)
            return;
        // The mail program reports its own failures.
        static_cast<void>(CFaxAppUtils::sendMailTo("", {m_mergedFile.toStdString()}));
        m_pendingAction = ACTION_NONE;
    });
}

void CFaxSendSheet::previewFax() {
    const auto done = [this] { m_pendingAction = ACTION_NONE; };
    if (m_pages.isEmpty())
        return done();
    if (!isAllPrinted() && !isStamped())
        return done();
    const auto show = [this, done](bool merged) {
        if (merged) {
            if (m_preview)
                m_preview->loadPreview(m_mergedFile);
            // Cleared only after loadPreview, which reads isModified to decide whether to load the
            // new file or just draw the old one again.
            m_modified = false;
        }
        done();
    };
    // A stamped file is shown as it is; going through withMerged could merge over the stamps.
    if (isStamped())
        return show(true);
    withMerged(show);
}

void CFaxSendSheet::scanPages() {
    // The source and the dialog are made at the first scan and kept, and the dialog reaches
    // selectSource and acquire through its scanner pointer.
    if (!m_scanDialog) {
        m_source = std::make_unique<CSaneSource>(
            this, [this](const QImage& page, int dpi) { onScannedImage(page, dpi); });
        m_scanDialog = std::make_unique<CScanDialog>(this);
        m_scanDialog->scanner = this;
    }
    m_scanDialog->show();
}

void CFaxSendSheet::onScannedImage(const QImage& page, int dpi) {
    const QString name = QString::fromStdString(CFaxAppUtils::getLocalSpoolDir()) + "scan_" +
                         QDateTime::currentDateTime().toString("yyyyMMddHHmmss") + ".tif";
    QImage image = page;
    // An inch is 0.0254 metres, so 200 dpi becomes 200 / 0.0254 = 7874 dots per metre after
    // rounding. Both axes get the same value, which gives the page its physical size in the TIFF.
    const int dotsPerMetre = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    // The name ends in .tif, which isReady doesn't accept, so a scanned page goes through printing
    // like other attachments. A failed save adds nothing.
    if (image.save(name, "TIFF"))
        addPageFile(name);
}

bool CFaxSendSheet::selectSource() {
    // Answers false until scanPages has made the source.
    return m_source && m_source->chooseDevice(this);
}

bool CFaxSendSheet::acquire() {
    // Without a chosen scanner the first one listed scans, without asking.
    return m_source && m_source->acquireWithDefault();
}

void CFaxSendSheet::deleteTemporaryFiles() {
    // Printed pages, fax-width copies and restored pages live in the spool folder; attachments
    // the user chose stay where they are.
    const QString spool =
        QFileInfo(QString::fromStdString(CFaxAppUtils::getLocalSpoolDir())).canonicalFilePath();
    // Both paths are canonical, so a symbolic link or a ".." in either of them doesn't hide that
    // they are the same folder.
    for (const QString& file : m_pages.pageFiles())
        if (CSendPageList::isReady(file) && QFileInfo(file).canonicalPath() == spool)
            removeFile(file);
    removeFile(m_mergedFile);
    removeFile(m_previewFile);
}

// ---- the window link

void LinkSendSheet() {
    // The makers have to be set before the first sheet is made, because its constructor reads
    // them.
    LinkSendSheetPages();
    faxWindowLinks().sendSheet = [](std::unique_ptr<IFaxFile>& record, IFaxFolder* server,
                                    QWidget* parent, std::function<void()> done) -> ISendSheet* {
        auto context = std::make_unique<CFaxSendContext>(record.release(), nullptr, server);
        if (context->getSendServers().empty()) {
            // The record was moved into the context above; without a server to send to it goes
            // back to the caller, taken out before the context is destroyed, and null tells that
            // no sheet was made.
            record.reset(context->releaseRecord());
            return nullptr;
        }
        auto* sheet = new CFaxSendSheet(context.release(), parent);
        QObject::connect(sheet, &CFaxSendSheet::sheetDone, sheet, std::move(done));
        return sheet;
    };
}
