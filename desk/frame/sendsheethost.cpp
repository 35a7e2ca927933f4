#include "desk/frame/sendsheethost.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QWidget>

#include <memory>

#include "common/faxapputils.h"
#include "common/faxfilehelper.h"
#include "desk/frame/sendhandover.h"
#include "desk/frame/shellframe.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/windowlinks.h"
#include "host/faxhosthelper.h"
#include "ifaxfile.h"
#include "ifaxsendfiledata.h"
#include "ifaxshell.h"
#include "resources/stringids.h"

namespace {

constexpr int kSheetExtraHeight = 65;

void centre(QWidget* sheet) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        sheet->move(screen->geometry().center() - sheet->rect().center());
}

}  // namespace

CSendSheetHost::CSendSheetHost(QWidget* parent, std::function<QString()> title)
    : m_parent(parent), m_title(std::move(title)) {}

CSendSheetHost::~CSendSheetHost() {
    close();
}

void CSendSheetHost::close() {
    delete m_sheet;
    m_sheet = nullptr;
}

bool CSendSheetHost::shown() const {
    return m_sheet && m_sheet->widget()->isVisible();
}

void CSendSheetHost::bringToFront() {
    QWidget* sheet = m_sheet->widget();
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

int CSendSheetHost::open(IFaxShell* shell, IFaxFile* record, IFaxFolder** server) {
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
    close();
    const auto& makeSheet = faxWindowLinks().sendSheet;
    auto done = [] {
        // Posted, as the sheet's message would be.
        QMetaObject::invokeMethod(
            qApp,
            [] {
                if (IShellFrame* frame = currentShellFrame())
                    handleFrameMessage(*frame, {WM_FAX_SENDSHEETDONE, 0, 0, nullptr, {}});
            },
            Qt::QueuedConnection);
    };
    m_sheet = makeSheet ? makeSheet(owned, server ? *server : nullptr, m_parent, done) : nullptr;
    if (!m_sheet) {
        keepPageFile();
        static_cast<void>(owned.release());  // the caller deletes it on FALSE
        if (shell && makeSheet)
            shell->showMessage(resString(fax::strid::NO_SEND_RIGHT).toUtf8().constData(), 10, 0,
                               -1);
        return 0;
    }
    QWidget* sheet = m_sheet->widget();
    sheet->setWindowTitle(m_title ? m_title() : QString());
    sheet->resize(sheet->size() + QSize(0, kSheetExtraHeight));
    centre(sheet);
    sheet->show();
    if (!pageFile.isEmpty())
        m_sheet->addPageFile(pageFile);
    if (!attachment.isEmpty())
        m_sheet->addAttachment(attachment);
    bringToFront();
    return 1;
}

void CSendSheetHost::newSheet(IFaxFile* draftRecord, const QString& draftFile) {
    close();
    FaxHostHelper::sendBegin("", nullptr, nullptr, nullptr, nullptr);
    if (!shown())
        return;
    m_sheet->setDraftRecord(draftRecord);
    if (draftRecord && QFileInfo::exists(draftFile))
        m_sheet->loadDraft(draftRecord, draftFile);
    centre(m_sheet->widget());
    bringToFront();
}

void CSendSheetHost::attach(const QString& file) {
    if (!shown())
        newSheet(nullptr, {});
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
    close();
    FaxHostHelper::sendBegin(pageFile, nullptr, nullptr, nullptr, nullptr);
    if (shown())
        bringToFront();
}
