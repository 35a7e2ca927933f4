// The send sheet's drafts: written as a ".dox" file and filed in the local store's draft
// folder; a stored draft fills a fresh sheet again.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>

#include <ctime>

#include "common/faxapputils.h"
#include "common/faxfilehelper.h"
#include "desk/compose/senddraftfile.h"
#include "desk/compose/sendoptionbase.h"
#include "desk/compose/sendoptionpages.h"
#include "desk/compose/sendsheet.h"
#include "desk/libraries/faxfactories.h"
#include "desk/libraries/librarylinks.h"
#include "framework.h"
#include "iconfigfactory.h"
#include "ifaxfile.h"
#include "ifaxsendfiledata.h"
#include "platform/safefile.h"

namespace {

std::string draftFolder() {
    IConfigFactory* config = GetConfigFactory();
    std::string person = config ? config->getPersonDir() : CFaxAppUtils::getLocalPersonDir("");
    if (!person.empty() && person.back() != '/')
        person += '/';
    return person + "tmp/";
}

}  // namespace

void CFaxSendSheet::saveDraft() {
    m_pendingAction = ACTION_SAVE;
    // A draft keeps unprinted attachments: the recipients page does not convert them.
    m_base->setKeepAttachments(true);
    for (CSendSheetPage* page : {static_cast<CSendSheetPage*>(m_base), m_advanced, m_flow}) {
        if (!page || !page->created() || m_tabs->indexOf(page) < 0)
            continue;
        m_tabs->setCurrentWidget(page);
        if (!page->applyPage()) {
            m_base->setKeepAttachments(false);
            return;
        }
    }
    m_base->setKeepAttachments(false);
    if (m_pages.isEmpty())
        return;

    IFaxSendFileData* data = m_context->getSendData();
    fax::dox::SendDraft draft;
    for (unsigned i = 0; data && i < data->getDestCount(); ++i) {
        IFaxSendFileData::DEST_DATA dest;
        data->getDest(i, &dest);
        draft.destinations.push_back(dest);
    }
    for (int i = 0; i < m_pages.count(); ++i) {
        const QString& name = m_pages.names()[i];
        std::string entry = name.toStdString();
        // A fax page file goes with the draft as a copy beside it. A page restored from a draft
        // is copied from where it lies now: its former name is gone.
        if (name.endsWith(".oif")) {
            const QString& page = m_pages.pageFiles()[i];
            const QString source =
                CSendPageList::isReady(page) && QFileInfo::exists(page) ? page : name;
            const std::string copy = entry + ".draft";
            if (fax::platform::saveCopy(source.toStdString(), copy))
                entry = copy;
        }
        draft.attachments.push_back(entry);
    }
    draft.comments = data ? data->getJobTag() : std::string();
    draft.isFlow = m_flow && m_tabs->indexOf(m_flow) >= 0;
    if (isStamped()) {
        const QString copy = QString::fromStdString(CFaxAppUtils::getLocalSpoolDir()) +
                             QDateTime::currentDateTime().toString("MMddHHmmss") + ".tif";
        if (fax::platform::saveCopy(m_mergedFile.toStdString(), copy.toStdString())) {
            draft.isStamped = true;
            draft.stampedFile = copy.toStdString();
            m_stampedCopy = copy;
        }
    }
    if (draft.isFlow) {
        const IFaxFlowFileData::DEST_DATA* forward = m_context->flowDest();
        draft.flowReceiverUid = forward->commitText;
        draft.flowReceiverLogin = forward->receiverId;
        draft.flowReceiverGecos = forward->receiverName;
        if (auto* flow = dynamic_cast<CFaxSendOptionFlow*>(m_flow)) {
            const CFaxSendOptionFlow::Values shown = flow->values();
            draft.flowTagline = shown.remarks;
            draft.flowJobinfo = shown.stateIndex;
        }
    }

    const std::string folder = draftFolder();
    static_cast<void>(QDir().mkpath(QString::fromStdString(folder)));  // a write there fails
    const std::string path = folder + fax::dox::fileName(draft.comments, std::time(nullptr));
    // A draft that cannot be written leaves the sheet as it is.
    if (!fax::dox::saveFile(path, draft)) {
        ShowLastFaxError();
        return;
    }
    m_draftFile = QString::fromStdString(path);
    if (const auto& store = faxLibraryLinks().vaultSaveFromLocal)
        static_cast<void>(store(m_saveBack.folderType, m_saveBack.folderPath, m_saveBack.fileName,
                                path));  // filed or not, the sheet ends
    m_pendingAction = ACTION_NONE;
    finish();
}

void CFaxSendSheet::loadDraft(IFaxFile* record, const QString& file) {
    if (record) {
        m_saveBack.folderPath = FaxFileHelper::getFolderFullPath(record);
        m_saveBack.fileName = record->getLocalFileName();
    }
    m_draftRecord = record;
    m_draftFile = file;
    const fax::dox::SendDraft draft = fax::dox::loadFile(file.toStdString());
    if (IFaxSendFileData* data = m_context->getSendData()) {
        data->setJobTag(draft.comments);
        for (const IFaxSendFileData::DEST_DATA& dest : draft.destinations)
            data->addDest(dest);
    }
    for (const std::string& entry : draft.attachments) {
        const QString saved = QString::fromStdString(entry);
        if (!saved.endsWith(".draft")) {
            m_base->addFile(saved, true);
            continue;
        }
        // A page kept with the draft comes back as a new ready page in the spool folder; the
        // file the name points to is left as it is. A missing copy stays as it was written, so
        // that printing reports it.
        const QString restored = CSendPageList::readyCopy(saved);
        m_pages.append(QString(saved).remove(".draft"), restored.isEmpty() ? saved : restored);
    }
    if (draft.isFlow) {
        if (auto* flow = dynamic_cast<CFaxSendOptionFlow*>(m_flow)) {
            flow->setValues({draft.flowReceiverUid, draft.flowReceiverLogin,
                             draft.flowReceiverGecos, draft.flowTagline, draft.flowJobinfo});
            showFlowPage(true);
            m_flowCheck->setChecked(true);
        }
    }
    // Without its stamped fax the draft's pages merge again: the stamps are lost.
    bool stamped = false;
    if (draft.isStamped) {
        m_stampedCopy = QString::fromStdString(draft.stampedFile);
        stamped = QFileInfo::exists(m_stampedCopy) &&
                  fax::platform::saveCopy(draft.stampedFile, m_mergedFile.toStdString());
    }
    m_modified = !stamped;
    setStamped(stamped);
    if (auto* remarks = m_base->control<QLineEdit>(5255))
        remarks->setText(QString::fromStdString(draft.comments));
    m_base->showRecipients();
    attachmentsChanged();
}
