/*
 * Moves the TFTP server's settings between an object's members and an ini file. The constructor
 * fixes the file path and makes the default root folder, load() lays what the file holds over the
 * members' present values, and save() turns members and rules into one list of entries. Both
 * directions spell out the same sections and keys, so a key changed in one must be changed in the
 * other or its value is lost on the next load.
 */
#include "desk/appliance/tftp/tftpserversettings.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"

namespace {

// Paths and names are read whole: a cut value would be written back cut.
constexpr std::size_t kWholeValue = 4096;

}  // namespace

CTFTPServerSettings::CTFTPServerSettings(const std::string& dataDir)
    : m_filePath(dataDir + fax::tftp::kSettingsFileName),
      m_defaultRoot(dataDir + fax::tftp::kDefaultRootName + "/") {
    // The error code overload keeps a folder that cannot be created from throwing out of the
    // constructor.
    std::error_code ec;
    std::filesystem::create_directories(m_defaultRoot, ec);
}

CTFTPServerSettings::CTFTPServerSettings() : CTFTPServerSettings(CFaxAppUtils::getLocalDataDir()) {}

// Each number is read with the member's present value as its fallback, so load() on a changed
// object does not bring back the defaults for keys the file lacks.
void CTFTPServerSettings::load() {
    const CProfileIniReader ini(m_filePath);
    const auto readString = [&](const char* section, const char* key, std::string& member) {
        // A missing key and an empty value look the same here, and both leave the member as it
        // was.
        std::string value = ini.readString(section, key, "", kWholeValue);
        if (!value.empty())
            member = std::move(value);
    };
    listen = ini.readInt("TFTPSettings", "Listen", listen);
    readString("BellsNWhistles", "Request", requestSound);
    readString("BellsNWhistles", "Success", successSound);
    readString("BellsNWhistles", "Abort", abortSound);
    subdirs = ini.readInt("TFTPSettings", "Subdirs", subdirs);
    listenPort = ini.readInt("TFTPSettings", "ListenPort", listenPort);
    logLength = ini.readInt("UISettings", "LogLength", logLength);
    promptTimeout = ini.readInt("UISettings", "PromptTimeout", promptTimeout);
    downloadMode = ini.readInt("TFTPSettings", "RRQMode", downloadMode);
    sendPort = ini.readInt("TFTPSettings", "SpeakPort", sendPort);
    readString("TFTPSettings", "TFTPRoot", rootDir);
    readString("General", "LogFile", logFile);
    transferTimeout = ini.readInt("TFTPSettings", "TFTPTimeout", transferTimeout);
    blockSize = ini.readInt("TFTPSettings", "TFTPBlockSize", blockSize);
    retryTimeout = ini.readInt("TFTPSettings", "RetryTimeout", retryTimeout);
    uploadMode = ini.readInt("TFTPSettings", "WRQMode", uploadMode);
    visible = ini.readInt("UISettings", "Visble", visible);
    // Must follow the TFTPRoot read. From here on the default is an ordinary value, so the next
    // save() writes its full path into the file.
    if (rootDir.empty())
        rootDir = m_defaultRoot;
    // Assigned, not merged: rules put into the object since the last load are replaced.
    rules = fax::tftp::readAclRules(ini);
}

bool CTFTPServerSettings::save() const {
    const auto number = [](int value) { return std::to_string(value); };
    std::vector<ProfileEntry> entries = {{"TFTPSettings", "Listen", number(listen)},
                                         {"BellsNWhistles", "Request", requestSound},
                                         {"BellsNWhistles", "Success", successSound},
                                         {"BellsNWhistles", "Abort", abortSound},
                                         {"TFTPSettings", "Subdirs", number(subdirs)},
                                         {"TFTPSettings", "ListenPort", number(listenPort)},
                                         {"UISettings", "LogLength", number(logLength)},
                                         {"UISettings", "PromptTimeout", number(promptTimeout)},
                                         {"TFTPSettings", "RRQMode", number(downloadMode)},
                                         {"TFTPSettings", "SpeakPort", number(sendPort)},
                                         {"TFTPSettings", "TFTPRoot", rootDir},
                                         {"General", "LogFile", "\"" + logFile + "\""},
                                         {"TFTPSettings", "TFTPTimeout", number(transferTimeout)},
                                         {"TFTPSettings", "RetryTimeout", number(retryTimeout)},
                                         {"TFTPSettings", "TFTPBlockSize", number(blockSize)},
                                         {"TFTPSettings", "WRQMode", number(uploadMode)},
                                         {"UISettings", "Visble", number(visible)}};
    // The rules join the same list, so settings and rules reach the file in the same write.
    fax::tftp::addAclRuleEntries(rules, entries);
    // One write of the file: a file that cannot be written keeps all it held.
    const CProfileIniWriter ini(m_filePath);
    if (ini.writeEntries(entries))
        return true;
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM, fax::errnoText(ini.lastError()),
                                 m_filePath);
    return false;
}
