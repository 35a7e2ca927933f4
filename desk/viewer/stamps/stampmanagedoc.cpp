/*
 * Holds the stamp open for editing and writes stamps, new categories and imported pictures into
 * the stamp folders. The page set's loaded path decides where a save goes: selectEntry resets it
 * with each selection, entryMoved adjusts it after a rename or delete, and newBlankStamp and
 * nameNewStamp point it at a free name. saveStamp writes to that path and, for a new stamp, tells
 * the tree to list the file. Unsaved work is known from two sources, the page set's own state and
 * m_stampChanged.
 */
#include "desk/viewer/stamps/stampmanagedoc.h"

#include <QFileDialog>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "desk/framework/qtresources.h"
#include "desk/viewer/pages/ecstamp.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/stamps/stamprules.h"
#include "platform/safefile.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace fs = std::filesystem;

namespace {

constexpr int kScanDpi = 96;

std::vector<std::string> chooseImportsByDialog() {
    CWinAppTarget* app = CWinAppTarget::instance();
    const QStringList files = QFileDialog::getOpenFileNames(
        app ? app->m_pMainWnd : nullptr, resString(fax::strid::STAMP_IMPORT_TITLE), {},
        "Picture (*.gif)");
    std::vector<std::string> result;
    for (const QString& file : files)
        result.push_back(file.toStdString());
    return result;
}

// The password trailer of a stamp file, to be kept when the image is written anew.
std::string trailerBytes(const std::string& path) {
    CEcStamp::TRAILER_DATA trailer;
    if (!CEcStamp::readTrailer(path, trailer) || trailer.form == CEcStamp::FORM_NONE)
        return {};
    // The trailer is copied byte for byte, so it can go back behind the new image without being
    // interpreted.
    std::ifstream in(path, std::ios::binary);
    in.seekg(trailer.offset);
    std::string bytes(static_cast<std::size_t>(trailer.length), '\0');
    if (!in.read(bytes.data(), trailer.length))
        return {};
    return bytes;
}

// Puts a password trailer back at the end of a stamp just written; false with the last error.
bool appendTrailer(const std::string& path, const std::string& trailer) {
    // The image just written is read back whole and joined with the trailer in memory, because the
    // pending file receives the complete content in one write.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes += trailer;
    fax::platform::PendingFile file(path);
    if (file.result() && file.write(bytes))
        if (const fax::platform::SaveResult saved = file.commit(); saved)
            return true;
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, file.result().message(path), "");
    return false;
}

}  // namespace

// The file dialog is the default picker. setChooseImports can replace it, and an empty function
// then acts like Cancel.
CStampManageDoc::CStampManageDoc() : m_chooseImports(chooseImportsByDialog) {
    using namespace fax::cmdid;
    stampRoot = StampRules::stampRoot(CFaxAppUtils::getLocalDataDir());
    saveAllowed = true;
    onCommand(SAVE_STAMP, [this] { (void)saveStamp(); });  // the page set reports failures
    onCommand(NEW_STAMP_CATEGORY, [this] { newCategory(); });
    onCommand(IMPORT_STAMPS, [this] { importStamps(); });
}

CStampManageDoc::~CStampManageDoc() = default;

// The page set does not know of changes the editing view reports through setStampChanged, so
// either source alone makes the document modified.
bool CStampManageDoc::IsModified() {
    CTIFFPageSet* pages = getPageSet();
    return pages->isModified() || m_stampChanged != 0;
}

// Both arguments are ignored: the target is the page set's loaded path, not a path the framework
// passes.
bool CStampManageDoc::DoSave(const std::string&, bool) {
    return saveStamp();
}

void CStampManageDoc::message(unsigned stringId) {
    (void)ask(stringId, MB_OK);
}

void CStampManageDoc::selectEntry(STAMP_ITEM_DATA* entry) {
    CTIFFPageSet* pages = getPageSet();
    // A new stamp not saved yet counts as much as a listed one.
    if ((m_selected && m_selected->stamp) || m_newStamp) {
        // This must run while m_selected is still the old entry, since saving a new stamp lists it
        // beside or below that entry.
        if (IsModified() &&
            ask(fax::strid::ASK_TO_SAVE, MB_YESNOCANCEL,
                StampRules::title(fs::path(pages->getLoadedPath()).filename().string())) == IDYES)
            (void)saveStamp();
        m_stampChanged = 0;
    }
    m_newStamp = false;
    // An empty path turns saveStamp into a successful no-op. It stays empty when a folder is
    // selected, so a save there cannot overwrite the stamp shown before.
    pages->setLoadedPath({});
    m_selected = entry;
    SetPathName(entry ? entry->path : std::string());
    if (entry && entry->stamp) {
        loadPages(entry->path);
        UpdateAllViews(nullptr, PAGE_HINT_REDRAW, static_cast<CObject*>(pages));
    }
}

void CStampManageDoc::entryMoved(STAMP_ITEM_DATA* entry, const std::string& oldPath,
                                 const std::string& newPath) {
    CTIFFPageSet* pages = getPageSet();
    const std::string& loaded = pages->getLoadedPath();
    // The added slash keeps the prefix test to whole path parts. Renaming "/s/A" to "/s/B" turns a
    // loaded "/s/A/x.gif" into "/s/B" plus "/x.gif", while "/s/AB/x.gif" is left alone.
    const std::string old = StampRules::withoutSlash(oldPath);
    const bool below = loaded == old || loaded.rfind(old + "/", 0) == 0;
    if (below && !loaded.empty()) {
        if (newPath.empty()) {
            // Saving must not bring back what went into the trash.
            pages->setLoadedPath({});
            m_stampChanged = 0;
            m_newStamp = false;
        } else {
            pages->setLoadedPath(StampRules::withoutSlash(newPath) + loaded.substr(old.size()));
        }
    }
    // After a delete the pointer is dropped here, before the tree removes the item and moves its
    // selection.
    if (newPath.empty() && m_selected == entry)
        m_selected = nullptr;
}

std::string CStampManageDoc::getSelectedFolder() const {
    return StampRules::selectedFolder(m_selected ? m_selected->path : std::string(), stampRoot);
}

std::string CStampManageDoc::makeFreeName(unsigned prefixId, const std::string& suffix) {
    std::string name =
        StampRules::makeFreeName(getSelectedFolder(), resString(prefixId).toStdString(), suffix);
    if (name.empty())
        message(fax::strid::STAMP_NO_FREE_NUMBER);
    return name;
}

// Without a loaded path there is nothing to write and the result is still true. On failure the
// change mark and m_newStamp stay set, so the stamp still counts as unsaved.
bool CStampManageDoc::saveStamp() {
    CTIFFPageSet* pages = getPageSet();
    const std::string path = pages->getLoadedPath();
    if (path.empty())
        return true;
    // The trailer has to be read first, because saveFile writes the image anew over the same path.
    const std::string trailer = trailerBytes(path);
    if (!pages->saveFile(path, CXIMAGE_FORMAT_GIF))
        return false;
    // The password stays with the stamp.
    if (!trailer.empty() && !appendTrailer(path, trailer))
        return false;
    m_stampChanged = 0;
    // Listing happens on the first save of a new stamp; clearing the flag keeps later saves from
    // adding a second tree item.
    if (m_newStamp && m_selected) {
        listNew(path);
        m_newStamp = false;
    }
    return true;
}

// Needs a selection. Beside a selected stamp the new entry shares its parent; with a folder
// selected it goes below that folder. The hint can live on the stack because the tree builds an
// entry of its own from it.
void CStampManageDoc::listNew(const std::string& path) {
    STAMP_ITEM_DATA hint;
    hint.parentItem = m_selected->stamp ? m_selected->parentItem : m_selected->item;
    hint.path = path;
    UpdateAllViews(nullptr, STAMP_HINT_NEW_ENTRY, static_cast<CObject*>(&hint));
}

void CStampManageDoc::newCategory() {
    const std::string name = makeFreeName(fax::strid::STAMP_CATEGORY_PREFIX, "/");
    if (name.empty())
        return;
    std::error_code ec;
    fs::create_directories(name, ec);
    if (ec) {
        fileFailed(StampRules::withoutSlash(name), ec.message());
        return;
    }
    // listNew reads m_selected, so without a selection the folder is made on disk but not listed.
    if (m_selected)
        listNew(StampRules::withoutSlash(name));
}

void CStampManageDoc::importStamps() {
    const std::vector<std::string> files =
        m_chooseImports ? m_chooseImports() : std::vector<std::string>{};
    if (files.empty() || !m_selected)
        return;
    const std::string folder = getSelectedFolder();
    for (const std::string& file : files) {
        // An empty name ends the whole import, whereas an existing target or a failed copy skips
        // just that file.
        if (file.empty())
            break;
        const std::string target = folder + fs::path(file).filename().string();
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link also counts as a name in use.
        if (fs::exists(fs::symlink_status(target, ec))) {
            message(fax::strid::STAMP_FILE_EXISTS);
            continue;
        }
        if (!fs::copy_file(file, target, fs::copy_options::none, ec) || ec) {
            // A failed copy adds nothing and asks nothing; the last error keeps why.
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, target + ": " + ec.message(),
                                         "");
            continue;
        }
        // A copy can inherit read-only permissions from its source; adding owner read and write
        // lets the stamp be edited later. An error here is ignored and the file is still listed.
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add, ec);
        listNew(target);
    }
}

void CStampManageDoc::newBlankStamp() {
    // The name is settled before the page is replaced, so running out of free names leaves the
    // current picture untouched.
    const std::string name = makeFreeName(fax::strid::STAMP_NAME_PREFIX, ".gif");
    if (name.empty())
        return;
    CTIFFPageSet* pages = getPageSet();
    pages->replaceWithImage(pages->newStampImage());
    m_newStamp = true;
    pages->setLoadedPath(name);
}

void CStampManageDoc::fileFailed(const std::string& path, const std::string& reason) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, path + ": " + reason, "");
    message(fax::strid::FILE_FAILED);
}

void CStampManageDoc::nameNewStamp(std::unique_ptr<CxImage> image) {
    if (!m_selected)
        return;
    const std::string name = makeFreeName(fax::strid::STAMP_NAME_PREFIX, ".gif");
    if (name.empty())
        return;
    CTIFFPageSet* pages = getPageSet();
    if (image && image->IsValid()) {
        // Sets the horizontal resolution alone: a page scanned at 300 dpi becomes 96 dpi across,
        // and the vertical value is not changed here.
        image->SetXDPI(kScanDpi);
        pages->replaceWithImage(std::move(image));
    }
    m_newStamp = true;
    pages->setLoadedPath(name);
}
