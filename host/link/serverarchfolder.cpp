#include "host/link/serverarchfolder.h"

#include <cctype>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "ifaxfile.h"
#include "ifaxnormalfiledata.h"
#include "resources/stringids.h"

namespace {

bool isZipName(const std::string& name) {
    static const char kZip[] = ".zip";
    if (name.size() < 4)
        return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - 4 + i])) != kZip[i])
            return false;
    return true;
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
        IFaxNormalFileData* data = FaxFileHelper::getNormalFileProperty(record);
        if (data && isZipName(data->getFileName()))
            kept.push_back(record);
        else
            delete record;
    }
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
