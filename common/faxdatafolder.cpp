/*
 * Answers as a folder without records: the counts are zero, folder actions go to the base class,
 * and file actions fail through the process-wide last error.
 */
#include "common/faxdatafolder.h"

#include "common/faxerrorhelper.h"
#include "resources/stringids.h"

int CFaxDataFolder::getFileCount() {
    return 0;
}

int CFaxDataFolder::getUnreadCount() {
    return 0;
}

int CFaxDataFolder::doHandleFolder(unsigned action, int subCode, const std::string& text,
                                   void* data) {
    return CFaxFolder::doHandleFolder(action, subCode, text, data);
}

// Fails whatever the action, without touching the names or the vector; callers see 0 and find the
// reason in FaxErrorHelper.
int CFaxDataFolder::doHandleFiles(std::vector<std::string>, std::vector<IFaxFile*>*, unsigned, int,
                                  const std::string&, void*) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::UNSUPPORTED_FILE_ACTION,
                                 "");
    return 0;
}

int CFaxDataFolder::doHandleFiles(std::vector<IFaxFile*>*, unsigned, int, const std::string&,
                                  void*) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::UNSUPPORTED_FILE_ACTION,
                                 "");
    return 0;
}

unsigned CFaxDataFolder::doGetAction() {
    return 0;
}

int CFaxDataFolder::onExpanding(int) {
    return 0;
}
