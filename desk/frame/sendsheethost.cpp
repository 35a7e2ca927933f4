/*
 * Keeps at most one send sheet and decides whether an arriving job opens it, joins the one on
 * screen or waits until the accounts' rights are known. open() takes a record and ends in a sheet,
 * a Waiting entry or a refusal; a timer then has retryWaiting() settle the waiting job. newSheet()
 * and takePageFile() go through FaxHostHelper::sendBegin() and read the outcome from shown().
 * Where a record is deleted here, its page file is detached first so that the file stays.
 */
#include "desk/frame/sendsheethost.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "common/faxapputils.h"
#include "common/faxfilehelper.h"
#include "desk/frame/sendhandover.h"
#include "desk/frame/shellframe.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/windowlinks.h"
#include "desk/libraries/faxfactories.h"
#include "host/faxhosthelper.h"
#include "ifaxconnectconfig.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "ifaxsendfiledata.h"
#include "ifaxshell.h"
#include "resources/stringids.h"

namespace {

constexpr int kSheetExtraHeight = 65;
constexpr int kLogonPollMs = 200;

// Some account has not logged on yet, so its rights are not known.
bool rightsPending() {
    // Without a root folder nothing counts as pending, and children without a connect config are
    // passed over.
    IFaxFolder* root = GetServerFactoryFolder();
    for (int i = 0; root && i < root->getChildCount(); ++i)
        if (IFaxConnectConfig* account =
                FaxHostHelper::getConnectConifg(root->getChild(static_cast<unsigned>(i))))
            if (account->isStateUnknown())
                return true;
    return false;
}

// No account logged on, and one tried and failed.
bool logonFailed() {
    IFaxFolder* root = GetServerFactoryFolder();
    bool failed = false;
    for (int i = 0; root && i < root->getChildCount(); ++i)
        if (IFaxConnectConfig* account =
                FaxHostHelper::getConnectConifg(root->getChild(static_cast<unsigned>(i)))) {
            // One account logged on settles the answer, whatever the others did. With no accounts
            // at all the result is false too.
            if (account->isLoggedIn())
                return false;
            failed = failed || account->isLoggedOut();
        }
    return failed;
}

// The sheet gets this as its callback. Being queued, the frame's answer comes only after the
// sheet's own call has returned.
void posted() {
    // Posted, as the sheet's message would be.
    QMetaObject::invokeMethod(
        qApp,
        [] {
            // Looked up when the event runs, since the frame may have gone in between.
            if (IShellFrame* frame = currentShellFrame())
                handleFrameMessage(*frame, {WM_FAX_SENDSHEETDONE, 0, 0, nullptr, {}});
        },
        Qt::QueuedConnection);
}

}  // namespace

// The job held back until the log-on. It owns the record, while server and shell are plain
// pointers that must stay valid until retryWaiting() has used them.
struct CSendSheetHost::Waiting {
    std::unique_ptr<IFaxFile> record;
    IFaxFolder* server = nullptr;
    IFaxShell* shell = nullptr;
    QString pageFile;
    QString attachment;
    QStringList laterPages;  // of jobs printed while this one waits
};

namespace {

void centre(QWidget* sheet) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        sheet->move(screen->geometry().center() - sheet->rect().center());
}

}  // namespace

CSendSheetHost::CSendSheetHost(QWidget* parent, std::function<QString()> title)
    : m_parent(parent), m_title(std::move(title)) {}

CSendSheetHost::~CSendSheetHost() {
    close();
    if (m_waiting)
        if (IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(m_waiting->record.get()))
            if (IFaxSendFileData::IAttachFile* attach = data->getAttachFile())
                attach->detachAll();  // the printed page stays in the spool folder
}

void CSendSheetHost::close() {
    // With no sheet this deletes null, which does nothing; the pointer is cleared because shown()
    // tests it.
    delete m_sheet;
    m_sheet = nullptr;
}

bool CSendSheetHost::shown() const {
    // A sheet that exists but is hidden counts as not shown, so open() replaces it instead of
    // adding to it.
    return m_sheet && m_sheet->widget()->isVisible();
}

void CSendSheetHost::bringToFront() {
    QWidget* sheet = m_sheet->widget();
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

int CSendSheetHost::open(IFaxShell* shell, IFaxFile* record, IFaxFolder** server) {
    // Owned from the first line, so the record is deleted on the early returns of 1 unless a page
    // file or sheet path has moved it on.
    std::unique_ptr<IFaxFile> owned(record);
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(record);
    IFaxSendFileData::IAttachFile* attach = data ? data->getAttachFile() : nullptr;
    const SendSheetFiles files =
        attach ? sendSheetFiles(attach->getDocumentPath(), attach->getFirstFile(),
                                CFaxAppUtils::getLocalSpoolDir())
               : SendSheetFiles{};
    const QString pageFile = QString::fromStdString(files.pageFile);
    const QString attachment = QString::fromStdString(files.attachment);
    // The frame's page file outlives the record that goes.
    auto keepPageFile = [&] {
        if (attach && !pageFile.isEmpty())
            attach->detachAll();
    };
    if (shown()) {
        keepPageFile();
        if (!pageFile.isEmpty())
            m_sheet->addPageFile(pageFile);
        bringToFront();
        return 1;
    }
    // Both tests matter: once the rights are known, a new job no longer queues behind the waiting
    // one but tries for a sheet at once.
    if (m_waiting && rightsPending()) {
        // A later job waits with the first and joins its sheet, as it joins an open one.
        keepPageFile();
        if (!pageFile.isEmpty())
            m_waiting->laterPages << pageFile;
        return 1;
    }
    close();
    const auto& makeSheet = faxWindowLinks().sendSheet;
    IFaxFolder* chosen = server ? *server : nullptr;
    // The factory gets owned itself, not a copy, and can take the record out of it. When it
    // returns no sheet, the branches below go on using the record in owned.
    m_sheet = makeSheet ? makeSheet(owned, chosen, m_parent, posted) : nullptr;
    if (!m_sheet && makeSheet && rightsPending()) {
        // Before the log-on no account has its rights yet: the job waits for it.
        m_waiting.reset(new Waiting{std::move(owned), chosen, shell, pageFile, attachment, {}});
        // One timer serves later waits too; retryWaiting() stops it and the next wait starts it
        // again.
        if (!m_waitTimer) {
            m_waitTimer = new QTimer(m_parent);
            QObject::connect(m_waitTimer, &QTimer::timeout, m_parent, [this] { retryWaiting(); });
        }
        m_waitTimer->start(kLogonPollMs);
        return 1;
    }
    if (!m_sheet) {
        keepPageFile();
        static_cast<void>(owned.release());  // the caller deletes it on FALSE
        // The message speaks of rights, so it is left out when there is no factory to make a
        // sheet.
        if (shell && makeSheet)
            shell->showMessage(resString(fax::strid::NO_SEND_RIGHT).toUtf8().constData(), 10, 0,
                               -1);
        return 0;
    }
    present(pageFile, attachment);
    return 1;
}

void CSendSheetHost::present(const QString& pageFile, const QString& attachment) {
    QWidget* sheet = m_sheet->widget();
    sheet->setWindowTitle(m_title ? m_title() : QString());
    // The extra height is added before centre(), which places the sheet by its size.
    sheet->resize(sheet->size() + QSize(0, kSheetExtraHeight));
    centre(sheet);
    sheet->show();
    if (!pageFile.isEmpty())
        m_sheet->addPageFile(pageFile);
    if (!attachment.isEmpty())
        m_sheet->addAttachment(attachment);
    bringToFront();
}

void CSendSheetHost::retryWaiting() {
    // A single account with unknown state keeps the job waiting, even if others have logged on;
    // the next tick asks again.
    if (!m_waiting || rightsPending())
        return;
    m_waitTimer->stop();
    // Taken out of m_waiting first, so a job arriving from here on does not join a wait that is
    // over.
    std::unique_ptr<Waiting> waiting = std::move(m_waiting);
    if (shown()) {
        // A sheet opened meanwhile takes the page.
        if (!waiting->pageFile.isEmpty())
            m_sheet->addPageFile(waiting->pageFile);
        if (!waiting->attachment.isEmpty())
            m_sheet->addAttachment(waiting->attachment);
        for (const QString& page : waiting->laterPages)
            m_sheet->addPageFile(page);
    } else {
        close();
        const auto& makeSheet = faxWindowLinks().sendSheet;
        m_sheet =
            makeSheet ? makeSheet(waiting->record, waiting->server, m_parent, posted) : nullptr;
        if (m_sheet) {
            present(waiting->pageFile, waiting->attachment);
            // Pages of later jobs follow the first job's page, in the order they arrived.
            for (const QString& page : waiting->laterPages)
                m_sheet->addPageFile(page);
            // Leaves before the detach at the end, which is meant for a record that goes without a
            // sheet of its own.
            return;
        }
        if (waiting->shell) {
            // With one account logged out and none logged on, the log-on is blamed; with one
            // logged on, the missing right is.
            const unsigned text =
                logonFailed() ? fax::strid::LOGIN_FAILED : fax::strid::NO_SEND_RIGHT;
            waiting->shell->showMessage(resString(text).toUtf8().constData(), 10, 0, -1);
        }
    }
    // The record goes; its printed page stays in the spool folder.
    if (IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(waiting->record.get()))
        if (IFaxSendFileData::IAttachFile* attach = data->getAttachFile())
            if (!waiting->pageFile.isEmpty())
                attach->detachAll();
}

void CSendSheetHost::newSheet(IFaxFile* draftRecord, const QString& draftFile) {
    // The old sheet goes first, so shown() below can only be true for one that sendBegin() brought
    // up.
    close();
    FaxHostHelper::sendBegin("", nullptr, nullptr, nullptr, nullptr);
    if (!shown())
        return;
    m_sheet->setDraftRecord(draftRecord);
    // The record is set in any case; only loading needs both a record and an existing file.
    if (draftRecord && QFileInfo::exists(draftFile))
        m_sheet->loadDraft(draftRecord, draftFile);
    centre(m_sheet->widget());
    bringToFront();
}

void CSendSheetHost::attach(const QString& file) {
    if (!shown())
        newSheet(nullptr, {});
    // Asked again because newSheet() can end without a sheet; nothing is attached then.
    if (shown()) {
        m_sheet->addAttachment(file);
        bringToFront();
    }
}

void CSendSheetHost::takePageFile(const std::string& pageFile) {
    if (shown()) {
        m_sheet->addPageFile(QString::fromStdString(pageFile));
        bringToFront();
        return;
    }
    // Only a hidden sheet can be left here; it is dropped so that the page gets a new one.
    close();
    FaxHostHelper::sendBegin(pageFile, nullptr, nullptr, nullptr, nullptr);
    if (shown())
        bringToFront();
}
