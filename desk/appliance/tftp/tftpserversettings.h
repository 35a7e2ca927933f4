#pragma once
// The settings of the local TFTP server FaxXferd, kept in "tftpserver.ini" in the user's data
// folder. The settings sheet reads and writes the members directly between load() and save().

#include <string>

#include "tftpacl.h"

class CTFTPServerSettings {
public:
    // Sets the defaults, the file path and the default root "<dataDir>tftp/" (dataDir ends in
    // "/"), and creates the default root with its missing parents.
    explicit CTFTPServerSettings(const std::string& dataDir);
    // The same in the user's data folder.
    CTFTPServerSettings();

    // Reads every member from the file; missing keys keep the member's value. Values are read
    // whole. An empty root becomes the default root. Invalid rules are dropped.
    void load();
    // Writes every member, in one write of the file. False, with the last error set, when the
    // file cannot be written; it keeps what it held.
    [[nodiscard]] bool save() const;

    const std::string& filePath() const { return m_filePath; }
    const std::string& defaultRoot() const { return m_defaultRoot; }

    int listen = 1;
    acl_rules_t rules;
    std::string logFile;
    std::string requestSound;
    std::string successSound;
    std::string abortSound;
    int retryTimeout = 10;  // seconds
    int visible = 1;
    int promptTimeout = 30;  // seconds
    int sendPort = fax::tftp::kDefaultPort;
    int logLength = 100;
    int transferTimeout = 30;  // seconds
    int downloadMode = 0;      // 0 all, 1 the user confirms each, 2 none
    int uploadMode = 0;  // 0 all, 1 ask when the file exists, 2 the user confirms each, 3 none
    int subdirs = 1;
    std::string rootDir;
    int listenPort = fax::tftp::kDefaultPort;
    int blockSize = 40960;

private:
    std::string m_filePath;
    std::string m_defaultRoot;
};
