/*
 * Presents an opened archive as a root with four leaf folders. Three of them turn the lines of
 * their listing into records and hand out page files; the fourth reads the transfer log. Page
 * files and the log go through the root's takeOut, which extracts an entry into a temporary folder
 * and remembers where it went, while listings are read straight into memory. Handlers return 1 for
 * success and 0 for failure with the last error set. The root must outlive its folders' work, as
 * its destructor deletes the extracted files.
 */
#include "desk/viewer/fax/ledger/ledgerfolder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "ifaxfile.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace fax::ledger {

namespace {

// Returns the handlers' failure value, so that a handler can set the error and leave in one
// statement.
int unsupportedFileAction() {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::UNSUPPORTED_FILE_ACTION,
                                 "");
    return 0;
}

int badFolderArgument() {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FOLDER_ARGUMENT, "");
    return 0;
}

}  // namespace

// These names are used twice: to recognise an archive when it is opened, and as the path of each
// CLedgerFolder, from which its entry names are built.
std::string folderDir(IFaxFolder::ENUM_TYPE type) {
    switch (type) {
        case IFaxFolder::TYPE_ARCHIVE_RECEIVED:
            return "received";
        case IFaxFolder::TYPE_ARCHIVE_OUTBOX:
            return "outbox";
        case IFaxFolder::TYPE_ARCHIVE_DONE:
            return "done";
        case IFaxFolder::TYPE_ARCHIVE_LOG:
            return "log";
        default:
            return {};
    }
}

std::string pageEntry(const std::string& dir, const std::string& id) {
    // The slash is tested separately because isPlainName accepts names with several parts. An id
    // of ".." passes the slash test and is refused by isPlainName.
    if (id.empty() || id.find('/') != std::string::npos || !LedgerZip::isPlainName(id))
        return {};
    std::string entry = dir + "/" + id;
    // In "received", the id "f12" gives "received/f12.tif", while "f12.TIF" stays as it is because
    // case is ignored.
    if (!fax::text::endsWithNoCase(id, ".tif"))
        entry += ".tif";
    return entry;
}

// ---- root ----

CLedgerRoot::CLedgerRoot(std::unique_ptr<LedgerZip> zip, const std::string& name)
    : CFaxFolder(nullptr, nullptr, TYPE_NONE, name, name), m_zip(std::move(zip)) {
    // Keep this order: FaxLedgerHelper::pageFileWork computes a child's index from its type.
    addChild(new CLedgerFolder(this, TYPE_ARCHIVE_RECEIVED, fax::strid::INBOX_CAPTION));
    addChild(new CLedgerFolder(this, TYPE_ARCHIVE_OUTBOX, fax::strid::OUTBOX_CAPTION));
    addChild(new CLedgerFolder(this, TYPE_ARCHIVE_DONE, fax::strid::SENT_CAPTION));
    addChild(new CLedgerFolder(this, TYPE_ARCHIVE_LOG, fax::strid::LOG_CAPTION));
}

CLedgerRoot::~CLedgerRoot() {
    // The name is empty when nothing was ever taken out, and then there is nothing to remove. The
    // error code overload keeps a failed removal from throwing out of the destructor.
    if (!m_folder.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
}

int CLedgerRoot::isCatgory(ENUM_CATGORY category) {
    return category == CATGORY_ARCHIVE ? 1 : 0;
}

// The lock is held for the bookkeeping only, so a long extraction does not block other callers.
// Two threads that ask for the same new entry at once may therefore both extract it, each to its
// own file.
std::string CLedgerRoot::takeOut(const std::string& entry, std::uint64_t limit) {
    std::string target;
    {
        std::lock_guard lock(m_takeLock);
        if (const auto taken = m_taken.find(entry); taken != m_taken.end()) {
            std::error_code error;
            // A copy that has been deleted in the meantime is not handed out again; the entry is
            // extracted anew.
            if (std::filesystem::is_regular_file(taken->second, error))
                return taken->second;
        }
        if (m_folder.empty()) {
            std::error_code error;
            std::string pattern =
                (std::filesystem::temp_directory_path(error) / "faxledger-XXXXXX").string();
            // mkdtemp replaces the X characters in place, so it needs the writable buffer, and
            // creates the folder under that unique name.
            if (error || !mkdtemp(pattern.data())) {
                FaxErrorHelper::setSystemException();
                return {};
            }
            // Stored only once the folder exists, so a failed attempt is repeated by the next
            // call.
            m_folder = pattern + "/";
        }
        // The number is taken under the lock, which gives each extraction a path of its own:
        // "entry1.tif" for a page, then "entry2" for the log. A failed extraction uses up its
        // number.
        target = m_folder + "entry" + std::to_string(++m_files) +
                 (fax::text::endsWithNoCase(entry, ".tif") ? ".tif" : "");
    }
    // The zip handle of the root serves the UI thread's listings: a large page is read through
    // one of its own, outside the lock.
    const std::unique_ptr<LedgerZip> zip = LedgerZip::open(m_zip->path());
    // Both calls set the last error themselves. The entry is not recorded on failure, so a later
    // call tries again.
    if (!zip || !zip->extract(entry, limit, target))
        return {};
    std::lock_guard lock(m_takeLock);
    // If another thread recorded the same entry first, its path is replaced here. Its file stays
    // on disk until the root goes, so the path it returned remains valid.
    m_taken[entry] = target;
    return target;
}

int CLedgerRoot::doHandleFiles(std::vector<std::string>, std::vector<IFaxFile*>*, unsigned, int,
                               const std::string&, void*) {
    return unsupportedFileAction();
}

int CLedgerRoot::doHandleFiles(std::vector<IFaxFile*>*, unsigned, int, const std::string&, void*) {
    return unsupportedFileAction();
}

// ---- folders ----

CLedgerFolder::CLedgerFolder(CLedgerRoot* root, ENUM_TYPE type, unsigned captionId)
    : CFaxFolder(nullptr, root, type, folderDir(type), captionId), m_root(root) {
    setAsLeaf();
}

int CLedgerFolder::isCatgory(ENUM_CATGORY category) {
    if (category == CATGORY_ARCHIVE)
        return 1;
    return category == CATGORY_FILES && getType() != TYPE_ARCHIVE_LOG ? 1 : 0;
}

// Names the action that doHandleFolder answers for this type; the two must agree.
unsigned CLedgerFolder::doGetAction() {
    return getType() == TYPE_ARCHIVE_LOG ? ACTION_SERVER_LOG : ACTION_LIST_FILES;
}

int CLedgerFolder::doHandleFolder(unsigned action, int subCode, const std::string& text,
                                  void* data) {
    // The data pointer is untyped. A listing needs a vector of IFaxFile pointers, the log a vector
    // of LOG_DATA; any other combination of action and type goes to the base class.
    if (action == ACTION_LIST_FILES && getType() != TYPE_ARCHIVE_LOG)
        return listFiles(static_cast<std::vector<IFaxFile*>*>(data));
    if (action == ACTION_SERVER_LOG && getType() == TYPE_ARCHIVE_LOG)
        return readLog(data);
    return CFaxFolder::doHandleFolder(action, subCode, text, data);
}

int CLedgerFolder::listFiles(std::vector<IFaxFile*>* files) {
    if (!files)
        return badFolderArgument();
    const std::string listing = getPath() + "/listing";
    std::string text;
    // A missing listing is no failure: the text stays empty, the loop does not run and the folder
    // counts 0 records. A listing that exists but can't be read fails and leaves the old count.
    if (m_root->zip().has(listing) && !m_root->zip().read(listing, kListingLimit, text))
        return 0;
    int count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its line feed. With "a\r\nb" the first pass yields "a" and moves
        // to 3; the second finds no line feed, takes "b" up to 4 and sets the start to 5, which
        // ends the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (fax::text::trimView(line).empty())
            continue;
        IFaxFile* record = FaxFileHelper::parseServerJobLine(this, nullptr, nullptr, line);
        // A line that gives no record is skipped, so it does not cost the rest of the listing.
        if (!record)
            continue;
        // A record whose pages could only be named outside its folder is left out.
        if (pageEntry(getPath(), record->getServerId()).empty()) {
            delete record;
            continue;
        }
        // Records are appended to what the vector already holds.
        files->push_back(record);
        ++count;
    }
    // getFileCount reports this number, so it is 0 until a listing has succeeded.
    m_count = count;
    return 1;
}

int CLedgerFolder::readLog(void* data) {
    auto* out = static_cast<std::vector<FaxFileHelper::LOG_DATA>*>(data);
    if (!out)
        return badFolderArgument();
    const std::string entry = getPath() + "/xferfaxlog";
    // An archive without a log is valid and gives an empty result, not an error.
    if (!m_root->zip().has(entry)) {
        out->clear();
        return 1;
    }
    // readlog works on a file path, so the log is extracted first. Later reads reuse that copy.
    const std::string local = m_root->takeOut(entry, kLogLimit);
    if (local.empty())
        return 0;
    return FaxFileHelper::readlog(local, out, 1);
}

int CLedgerFolder::doHandleFiles(std::vector<std::string>, std::vector<IFaxFile*>*, unsigned, int,
                                 const std::string&, void*) {
    return unsupportedFileAction();
}

int CLedgerFolder::doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int,
                                 const std::string&, void* data) {
    if (action != FILE_OPEN || getType() == TYPE_ARCHIVE_LOG)
        return unsupportedFileAction();
    auto* paths = static_cast<std::vector<std::string>*>(data);
    if (!files || !paths) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FILE_ARGUMENT, "");
        return 0;
    }
    // The paths follow the order of the records. The first failure ends the loop, and paths added
    // before it stay in the caller's vector.
    for (IFaxFile* record : *files) {
        const std::string entry = record ? pageEntry(getPath(), record->getServerId()) : "";
        if (entry.empty()) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FILE_ARGUMENT,
                                         "");
            return 0;
        }
        const std::string local = m_root->takeOut(entry, kPageFileLimit);
        if (local.empty())
            return 0;
        paths->push_back(local);
    }
    return 1;
}

std::function<std::string()> CLedgerFolder::pageFileWork(IFaxFile* record) {
    // A null record, the log folder and an unusable id all end in an empty entry and share one
    // error.
    const std::string entry =
        record && getType() != TYPE_ARCHIVE_LOG ? pageEntry(getPath(), record->getServerId()) : "";
    if (entry.empty()) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FILE_ARGUMENT, "");
        return {};
    }
    // Captures the root and a copy of the entry name, neither this folder nor the record, so the
    // record may be deleted before the work runs.
    return [root = m_root, entry] { return root->takeOut(entry, kPageFileLimit); };
}

}  // namespace fax::ledger
