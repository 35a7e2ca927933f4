/*
 * Ties an open page file to a record in the local store and to the list it came from. openFaxFile
 * notes the folder, type and file name in m_saveData, decides whether saves go back to the store,
 * and opens the pages. The Fax commands then find the record through findRecord, which works only
 * while the list is alive and shows the same folder. Stepping saves first, asks the list for a
 * neighbour and runs openFaxFile again on it. The list reports its own changes through setFolder
 * and clearFolder.
 */
#include "desk/viewer/fax/faxfiledocument.h"

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "desk/framework/cmdtarget.h"
#include "desk/framework/docview.h"
#include "desk/framework/qtresources.h"
#include "desk/libraries/faxfactories.h"
#include "desk/libraries/librarylinks.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/views/pageview.h"
#include "iconfigfactory.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

namespace cmd = fax::cmdid;

constexpr unsigned kFaxCommands[] = {
    cmd::MAIL,         cmd::INTERNAL_FORWARD, cmd::FAX_REPLY,      cmd::EXTERNAL_FORWARD,
    cmd::PREVIOUS_FAX, cmd::NEXT_FAX,         cmd::NEXT_UNREAD_FAX};

// False when the configuration or its options cannot be had, so rotated pages are then not saved
// on their own.
bool autoSaveRotated() {
    IConfigFactory* config = GetConfigFactory();
    IFaxOptionConfig* options = config ? config->getOptionConfig() : nullptr;
    return options && options->getAutoSaveReceiveRotatle();
}

}  // namespace

CFaxFileDocument::CFaxFileDocument()
    : m_sendMail([](const std::vector<std::string>& files) {
          (void)CFaxAppUtils::sendMailTo({}, files);
      }) {
    registerFaxCommands();
}

// Unregisters only from a list that still exists; after clearFolder the view pointer is stale and
// must not be called.
CFaxFileDocument::~CFaxFileDocument() {
    if (m_navigator.view && !m_navigatorGone)
        m_navigator.view->removeNavigatorDoc(this);
}

void CFaxFileDocument::registerFaxCommands() {
    for (unsigned id : kFaxCommands) {
        // The id is captured by value because the handler outlives the loop. The update handler
        // needs no capture of it, as the CCmdUI carries the id.
        onCommand(id, [this, id] { (void)OnFaxCommand(id); });
        onUpdate(id, [this](CCmdUI& ui) { OnUpdateFaxCommand(ui); });
    }
}

void CFaxFileDocument::openFaxFile(INavigatorView* view, IFaxFile* record,
                                   const std::string& localPath) {
    // A change of list leaves the old one before joining the new one. m_navigatorGone is reset
    // only here, so it speaks of the view now stored.
    if (view != m_navigator.view) {
        if (m_navigator.view && !m_navigatorGone)
            m_navigator.view->removeNavigatorDoc(this);
        m_navigator.view = view;
        m_navigatorGone = false;
    }
    if (view)
        view->addNavigatorDoc(this);
    const std::string folderPath = record ? FaxFileHelper::getFolderFullPath(record) : "";
    // The document starts out assuming that the list shows the record's own folder; setFolder
    // corrects this when the list moves on.
    m_navigator.listFolder = folderPath;
    m_saveData.folderPath = folderPath;
    m_saveData.folderType = record ? record->getFolderType() : IFaxFolder::TYPE_NONE;
    m_saveData.fileName = record ? record->getLocalFileName() : "";
    // Flow folder faxes are always written back, inbox faxes only if the option was on at opening,
    // and faxes of other folder types never.
    m_saveBack = m_saveData.folderType == IFaxFolder::TYPE_LOCAL_FLOW ||
                 (m_saveData.folderType == IFaxFolder::TYPE_LOCAL_INBOX && autoSaveRotated());
    (void)OnOpenDocument(localPath);  // a file that cannot be read leaves the pages as they are
    titleFrames();
}

void CFaxFileDocument::titleFrames() {
    const QString title =
        m_title.empty() ? resString(fax::strid::UNTITLED) : QString::fromStdString(m_title);
    for (CView* view : GetViews())
        if (CFrameWnd* frame = view->GetParentFrame())
            frame->setWindowTitle(title);
}

bool CFaxFileDocument::DoSave(const std::string& path, bool replace) {
    // The page file is written first because the write-back reads from that path. A failed page
    // save therefore never reaches the store.
    const bool saved = CTIFFDocument::DoSave(path, replace);
    if (path.empty() || !saved || !m_saveBack)
        return saved;
    const auto& write = faxLibraryLinks().vaultSaveFromLocal;
    // Clears the last error, so an earlier failure is not shown as the reason for this one.
    FaxErrorHelper::setException(FaxErrorHelper::FAX_OK, std::string(), std::string());
    if (write && write(m_saveData.folderType, m_saveData.folderPath, m_saveData.fileName, path))
        return true;
    // The pages are on disk but not in the store: the window must not close as if saved.
    ShowLastFaxError();
    return false;
}

bool CFaxFileDocument::onPagesProcessed() {
    if (m_saveData.folderType == IFaxFolder::TYPE_LOCAL_INBOX && autoSaveRotated())
        return DoSave(GetPathName(), true);
    return true;
}

void CFaxFileDocument::printToPrinter(const std::string& printer, int flag) {
    // Goes through a copy of the view list, so a view opened or closed during printing cannot
    // upset the loop.
    for (CView* view : std::vector<CView*>(GetViews()))
        if (auto* pageView = dynamic_cast<CTIFFPageView*>(view))
            (void)pageView->OnPrintToPrinter(printer, flag != 0);
}

// The view pointer is left in place but marked as gone; findRecord and the destructor check the
// mark before using it.
void CFaxFileDocument::clearFolder() {
    m_navigator.listFolder.clear();
    m_navigatorGone = true;
}

void CFaxFileDocument::setFolder(IFaxFolder* folder) {
    m_navigator.listFolder = folder ? folder->getFullPath() : std::string();
}

// If the fax is kept in folder A and the list has moved to folder B, the answer is null without
// asking the list. The pointer is meant for the current command only.
IFaxFile* CFaxFileDocument::findRecord() const {
    if (!m_navigator.view || m_navigatorGone || m_navigator.listFolder != m_saveData.folderPath)
        return nullptr;
    IFaxFile* record = nullptr;
    m_navigator.view->findFile(m_saveData.folderPath, m_saveData.fileName, &record);
    return record;
}

bool CFaxFileDocument::savePagesToOwnFile(std::string& file) {
    file = getPageSet()->getFilePath();
    return OnSaveDocument(file);
}

bool CFaxFileDocument::OnFaxCommand(unsigned id) {
    using namespace fax::cmdid;
    std::string file;
    // A known command answers true even if it did nothing, for example when no record was found;
    // only an unknown id answers false.
    switch (id) {
        case MAIL:
            // Mail, reply and external forward save the pages first, so the file that goes out
            // holds the current edits. Nothing is sent if that save fails.
            if (savePagesToOwnFile(file))
                m_sendMail({file});
            break;
        case INTERNAL_FORWARD:
            if (IFaxFile* record = findRecord();
                record && !FaxFileHelper::handleFile(record, IFaxFolder::FILE_FORWARD_USERS, -1,
                                                     std::string(), nullptr))
                ShowLastFaxError();
            break;
        case FAX_REPLY:
        case EXTERNAL_FORWARD:
            if (IFaxFile* record = findRecord(); record && savePagesToOwnFile(file))
                (void)ReplyOrForwardFax(record, id == FAX_REPLY ? 1 : 0, file);
            break;
        case PREVIOUS_FAX:
            step(false, false);
            break;
        case NEXT_FAX:
            step(true, false);
            break;
        case NEXT_UNREAD_FAX:
            step(true, true);
            break;
        default:
            return false;
    }
    return true;
}

void CFaxFileDocument::OnUpdateFaxCommand(CCmdUI& ui) {
    using namespace fax::cmdid;
    const bool hasPages = getPageSet()->getPageCount() > 0;
    // Mail needs only pages, so the list is not searched for it.
    IFaxFile* record = ui.m_nID == MAIL ? nullptr : findRecord();
    switch (ui.m_nID) {
        case MAIL:
            ui.Enable(hasPages);
            break;
        case INTERNAL_FORWARD:
        case FAX_REPLY:
        case EXTERNAL_FORWARD:
            // Needs pages, a record still in the list and a received fax; a sent fax leaves all
            // three commands disabled.
            ui.Enable(hasPages && record && record->getOrigin() == IFaxFile::ORIGIN_RECEIVED);
            break;
        case PREVIOUS_FAX:
        case NEXT_FAX:
            ui.Enable(record != nullptr);
            break;
        case NEXT_UNREAD_FAX:
            ui.Enable(record && (m_saveData.folderType == IFaxFolder::TYPE_LOCAL_INBOX ||
                                 m_saveData.folderType == IFaxFolder::TYPE_LOCAL_FLOW));
            break;
        default:
            ui.Enable(false);
    }
}

void CFaxFileDocument::step(bool forward, bool unreadOnly) {
    // Checked before the save question, so the user is not asked when there is no list to step in.
    // It also guarantees a view for stepFile.
    if (!findRecord())
        return;
    // Edits of the fax left behind are not dropped without asking.
    if (!SaveModified())
        return;
    IFaxFile* next = nullptr;
    // The list looks for the neighbour by folder and file name, starting from the fax shown now,
    // so m_saveData must not change before this call.
    m_navigator.view->stepFile(forward, unreadOnly, m_saveData.folderPath, m_saveData.fileName,
                               &next);
    std::string path;
    // If no local page file can be had, the document stays on the current fax.
    if (!GetLocalFaxFile(next, path))
        return;
    openFaxFile(m_navigator.view, next, path);
}
