/*
 * Presents the zip files of the server's archive directory as file records and passes fetching and
 * deleting on to the base class. After a listing, afterList drops the records of other files, so
 * later actions see zip files only. Downloads and removals both build the server path from the
 * folder's path and the record's server id. Changing a file's text is refused with an error.
 */
#include "host/link/serverarchfolder.h"

#include <string_view>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "ifaxfile.h"
#include "ifaxnormalfiledata.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

// The length test comes first because the subtraction would wrap for a name shorter than four
// characters. "A.ZIP" passes, and so does a bare ".zip".
bool isZipName(const std::string& name) {
    constexpr std::string_view kZip = ".zip";
    return name.size() >= kZip.size() &&
           fax::text::equalsNoCase(std::string_view(name).substr(name.size() - kZip.size()), kZip);
}

}  // namespace

CServerArchFolder::CServerArchFolder(IFaxFolder* parent, CServerConnection* connection)
    : CServerFileFolder(parent, TYPE_SERVER_ARCHIVE, connection, "archive",
                        fax::strid::ARCHIVE_CAPTION) {}

CServerArchFolder::~CServerArchFolder() = default;

int CServerArchFolder::afterList(std::vector<IFaxFile*>* files) {
    if (!files)
        return 1;
    std::vector<IFaxFile*> kept;
    for (IFaxFile* record : *files) {
        // A record without normal file data has no name to test, so it is dropped like a file of
        // another type.
        IFaxNormalFileData* data = FaxFileHelper::getNormalFileProperty(record);
        if (data && isZipName(data->getFileName()))
            kept.push_back(record);
        else
            delete record;
    }
    // Records that were not kept are already deleted, so the caller's list must be replaced here
    // or it would hold dangling pointers.
    files->swap(kept);
    return 1;
}

int CServerArchFolder::downloadFile(IFaxFile* file, std::string& localPath) {
    return downloadServerFile("/" + getPath() + "/" + file->getServerId(), localPath) ? 1 : 0;
}

int CServerArchFolder::removeFile(IFaxFile* file) {
    return deleteFile("/" + getPath() + "/" + file->getServerId()) ? 1 : 0;
}

int CServerArchFolder::setFileText(IFaxFile*, const std::string&) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::UNSUPPORTED_FILE_ACTION,
                                 "");
    return 0;
}

std::string CServerArchFolder::getListCommand() {
    return "FILEFMT";
}
