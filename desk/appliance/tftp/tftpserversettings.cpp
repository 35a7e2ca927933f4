#include "desk/appliance/tftp/tftpserversettings.h"

#include <filesystem>
#include <system_error>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"

namespace {

// Paths and names are read whole: a cut value would be written back cut.
constexpr std::size_t kWholeValue = 4096;

}  // namespace

CTFTPServerSettings::CTFTPServerSettings(const std::string& dataDir)
    : m_filePath(dataDir + fax::tftp::kSettingsFileName),
      m_defaultRoot(dataDir + fax::tftp::kDefaultRootName + "/") {
    std::error_code ec;
    std::filesystem::create_directories(m_defaultRoot, ec);
}

CTFTPServerSettings::CTFTPServerSettings() : CTFTPServerSettings(CFaxAppUtils::getLocalDataDir()) {}

void CTFTPServerSettings::load() {
    const CProfileIniReader ini(m_filePath);
    const auto readString = [&](const char* section, const char* key, std::string& member) {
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
    if (rootDir.empty())
        rootDir = m_defaultRoot;
    rules = fax::tftp::readAclRules(ini);
}

bool CTFTPServerSettings::save() const {
    const CProfileIniWriter ini(m_filePath);
    const bool written = ini.writeInt("TFTPSettings", "Listen", listen) &&
                         ini.writeString("BellsNWhistles", "Request", requestSound) &&
                         ini.writeString("BellsNWhistles", "Success", successSound) &&
                         ini.writeString("BellsNWhistles", "Abort", abortSound) &&
                         ini.writeInt("TFTPSettings", "Subdirs", subdirs) &&
                         ini.writeInt("TFTPSettings", "ListenPort", listenPort) &&
                         ini.writeInt("UISettings", "LogLength", logLength) &&
                         ini.writeInt("UISettings", "PromptTimeout", promptTimeout) &&
                         ini.writeInt("TFTPSettings", "RRQMode", downloadMode) &&
                         ini.writeInt("TFTPSettings", "SpeakPort", sendPort) &&
                         ini.writeString("TFTPSettings", "TFTPRoot", rootDir) &&
                         ini.writeString("General", "LogFile", "\"" + logFile + "\"") &&
                         ini.writeInt("TFTPSettings", "TFTPTimeout", transferTimeout) &&
                         ini.writeInt("TFTPSettings", "RetryTimeout", retryTimeout) &&
                         ini.writeInt("TFTPSettings", "TFTPBlockSize", blockSize) &&
                         ini.writeInt("TFTPSettings", "WRQMode", uploadMode) &&
                         ini.writeInt("UISettings", "Visble", visible) &&
                         fax::tftp::writeAclRules(ini, rules);
    if (!written)
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM,
                                     fax::errnoText(ini.lastError()), m_filePath);
    return written;
}
