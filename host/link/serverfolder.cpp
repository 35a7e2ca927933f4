/*
 * Gives the server folders their common behaviour: listing records from the appliance and running
 * actions on them. A listing is turned into records line by line, and they pass to the caller only
 * once it is complete. For actions, doHandleFiles opens one logon scope and calls doFileAction per
 * record, which relies on downloadFile, removeFile and setFileText. The local store, the options
 * and mailing are reached through the server root, found by climbing the parents.
 */
#include "host/link/serverfolder.h"

#include <filesystem>
#include <memory>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/ownedrecords.h"
#include "host/link/hosttext.h"
#include "host/link/serverrootlinks.h"
#include "host/link/serversendlinks.h"
#include "ifaxfile.h"
#include "istoragefolderaccess.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

constexpr std::size_t kListLineMax = 1023;
// Records of one listing at most (each takes a few kilobytes).
constexpr std::size_t kListedMax = 100000;

// Every ".ps" of a file name becomes ".Tif": the server keeps fax documents under that ending.
std::string localFileName(std::string name) {
    // Stepping on by 4 passes over the ".Tif" just written, so "a.ps.ps" becomes "a.Tif.Tif".
    for (std::size_t pos = 0; (pos = name.find(".ps", pos)) != std::string::npos; pos += 4)
        name.replace(pos, 3, ".Tif");
    return name;
}

}  // namespace

// The connection must not be null: its shell is handed to the base class while the folder is still
// being built.
CServerDataFolder::CServerDataFolder(IFaxFolder* parent, ENUM_TYPE type,
                                     CServerConnection* connection, const std::string& path,
                                     unsigned captionId)
    : CFaxDataFolder(connection->getShell(), parent, type, path, captionId),
      CServerAccess(connection) {}

CServerDataFolder::CServerDataFolder(IFaxFolder* parent, ENUM_TYPE type,
                                     CServerConnection* connection, const std::string& path,
                                     const std::string& caption)
    : CFaxDataFolder(connection->getShell(), parent, type, path, caption),
      CServerAccess(connection) {}

CServerDataFolder::~CServerDataFolder() = default;

int CServerDataFolder::isCatgory(ENUM_CATGORY category) {
    return category == CATGORY_SERVER ? 1 : CFaxFolder::isCatgory(category);
}

CServerFileFolder::CServerFileFolder(IFaxFolder* parent, ENUM_TYPE type,
                                     CServerConnection* connection, const std::string& path,
                                     unsigned captionId)
    : CFaxFileFolder(connection->getShell(), parent, type, path, captionId),
      CServerAccess(connection) {
    // Records are not child folders, so there is nothing to expand; onExpanding answers 0 to
    // match.
    setAsLeaf();
}

CServerFileFolder::~CServerFileFolder() = default;

// The records live on the appliance and are listed on demand: a server folder keeps no counts.
int CServerFileFolder::getFileCount() {
    return 0;
}

int CServerFileFolder::getUnreadCount() {
    return 0;
}

int CServerFileFolder::isCatgory(ENUM_CATGORY category) {
    return category == CATGORY_SERVER ? 1 : CFaxFileFolder::isCatgory(category);
}

unsigned CServerFileFolder::doGetAction() {
    return 0;
}

int CServerFileFolder::onExpanding(int) {
    return 0;
}

// The topmost folder is asked for the interface at run time, which keeps this class independent of
// the root's own type. Null when that folder does not offer it, so callers have to check.
IServerRootLinks* CServerFileFolder::getRootLinks() {
    IFaxFolder* root = this;
    while (IFaxFolder* parent = root->getParent())
        root = parent;
    return dynamic_cast<IServerRootLinks*>(root);
}

IServerSendLinks* CServerFileFolder::getSendLinks() {
    // A dynamic_cast of a null pointer gives null, so a missing root needs no check of its own.
    return dynamic_cast<IServerSendLinks*>(getRootLinks());
}

int CServerFileFolder::mailThroughRoot(std::vector<IFaxFile*>* files, const std::string& text) {
    IServerRootLinks* links = getRootLinks();
    if (!links) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                     fax::strid::UNSUPPORTED_FILE_ACTION, "");
        return 0;
    }
    return links->mailRecords(this, files, text);
}

// Null without a server root and also when the root has no local store set; callers treat both
// alike.
IStorageFolderAccess* CServerFileFolder::getLocalAccess() {
    IServerRootLinks* links = getRootLinks();
    return links ? links->getLocalAccess() : nullptr;
}

IFaxOptionConfig* CServerFileFolder::getOptionConfig() {
    IServerRootLinks* links = getRootLinks();
    return links ? links->getOptions() : nullptr;
}

int CServerFileFolder::doListFiles(std::vector<IFaxFile*>* files, const std::string& text) {
    // The path "flowq", for example, gives "/flowq/".
    const std::string directory = "/" + getPath() + "/";
    std::string format;
    if (!CServerConnection::quoteArgument(FaxFileHelper::getServerQueryFullFmt(this), format))
        return 0;
    // Records are made while the listing still arrives, and handed over only when the whole
    // listing was read.
    fax::OwnedRecords listed;
    bool tooMany = false;
    const bool read =
        listLines(getListCommand() + " " + format, directory, text, [&](std::string& line) {
            // The callback cannot stop the listing, so once the limit is passed the remaining
            // lines are still read but make no more records.
            if (line.empty() || tooMany)
                return;
            // Shortened before parsing, so an overlong line from the server reaches the parser
            // with a bounded length.
            line.resize(fax::text::cutUtf8(line, kListLineMax).size());
            IFaxFile* record =
                FaxFileHelper::parseServerJobLine(this, getConnectConfig(), getUserAccess(), line);
            // A line that gives no record is skipped; it does not fail the listing.
            if (!record)
                return;
            listed.items.push_back(record);
            // Record 100000 still passes; number 100001 sets the flag, and the whole listing is
            // refused below.
            tooMany = listed.items.size() > kListedMax;
        });
    // The caller's list is still untouched here, and the records made so far stay with listed,
    // which cleans them up.
    if (!read)
        return 0;
    if (tooMany) {
        FaxErrorHelper::setException(
            FaxErrorHelper::FAX_FAILED_REPLYERROR, fax::strid::SERVER_ERROR,
            "the listing holds more than " + std::to_string(kListedMax) + " records");
        return 0;
    }
    // Insert first, clear afterwards: if the insert throws, listed still owns the records, and
    // after the clear they belong to the caller alone and are not deleted twice.
    files->insert(files->end(), listed.items.begin(), listed.items.end());
    listed.items.clear();
    // The hook also sees records that were in the list before this call, and its answer becomes
    // the result of the listing.
    return afterList(files);
}

int CServerFileFolder::afterList(std::vector<IFaxFile*>*) {
    return 1;
}

// This form takes file names instead of records; it is refused without a logon.
int CServerFileFolder::doHandleFiles(std::vector<std::string>, std::vector<IFaxFile*>*, unsigned,
                                     int, const std::string&, void*) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::UNSUPPORTED_FILE_ACTION,
                                 "");
    return 0;
}

int CServerFileFolder::doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                                     const std::string& text, void* data) {
    // One scope covers the whole loop, so the records share a single logon.
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return 0;
    int result = 1;
    if (files) {
        // A failed record does not stop the others, but it turns the overall result to 0. A null
        // or empty list gives 1 once the logon has succeeded.
        for (IFaxFile* file : *files)
            if (!doFileAction(file, action, subCode, text, data))
                result = 0;
    }
    return result;
}

int CServerFileFolder::doFileAction(IFaxFile* file, unsigned action, int, const std::string& text,
                                    void* data) {
    switch (action) {
        case FILE_OPEN: {
            if (!data) {
                FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                             fax::strid::BAD_FILE_ARGUMENT, "");
                return 0;
            }
            // The cast is unchecked: for this action data has to point to a vector of strings.
            auto* paths = static_cast<std::vector<std::string>*>(data);
            // Goes in as the wanted directory and comes back as the path of the downloaded file.
            std::string local = text;
            const int ok = downloadFile(file, local);
            // An entry is added on failure too, which keeps the paths in step with the records: if
            // the second of three downloads fails, the second path is empty.
            paths->push_back(ok ? local : std::string());
            return ok;
        }
        case FILE_DELETE_PERMANENT:
            return removeFile(file);
        case FILE_SET_MEMO:
            if (!data) {
                FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                             fax::strid::BAD_FILE_ARGUMENT, "");
                return 0;
            }
            // The memo arrives through data as a std::string; the text argument is not used for
            // it.
            return setFileText(file, *static_cast<std::string*>(data));
        case FILE_KEEP_LOCAL:
            return keepLocalCopy(file);
        default:
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                         fax::strid::UNSUPPORTED_FILE_ACTION, "");
            return 0;
    }
}

// Leaves the server's record where it is. The path starts out empty because no directory is asked
// for.
int CServerFileFolder::keepLocalCopy(IFaxFile* file) {
    IStorageFolderAccess* local = getLocalAccess();
    if (!local)
        return 0;
    std::string path;
    if (!downloadFile(file, path))
        return 0;
    return local->keepServerRecord(file, path, IStorageFolderAccess::KEEP_BY_RULES) ? 1 : 0;
}

// On entry localPath is the wanted directory, on success the full path of the file; after a
// failure it is unchanged.
bool CServerFileFolder::downloadServerFile(const std::string& serverPath, std::string& localPath) {
    std::string directory = localPath;
    std::error_code ec;
    // With an error code, exists answers false instead of throwing, so a directory that cannot be
    // examined falls back to the temporary one, just like a blank or missing one.
    if (fax::text::trim(directory).empty() || !std::filesystem::exists(directory, ec))
        directory = CFaxAppUtils::getLocalTempDir();
    // Without a "/" rfind gives npos, and npos + 1 is 0, so the whole text is the name.
    // "/docq/doc12.ps" gives "doc12.Tif".
    const std::string name = localFileName(serverPath.substr(serverPath.rfind('/') + 1));
    std::string target;
    if (!CServerConnection::localTargetPath(directory, name, target))
        return false;
    if (!retrieveFile(serverPath, target, false))
        return false;
    localPath = target;
    return true;
}
