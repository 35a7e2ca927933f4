#pragma once
// The server side of every folder of one appliance: reaches the node's connection (never owns
// it), opens logon scopes and runs commands and transfers in them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/link/serverconnection.h"
#include "host/link/serverlogon.h"

class IFaxConnectConfig;
class IFaxProgressUI;
class IFaxUser;

class CServerAccess {
public:
    // The connection is borrowed and must outlive this object.
    explicit CServerAccess(CServerConnection* connection) : m_connection(connection) {}
    virtual ~CServerAccess() = default;

    CServerConnection* getConnection() const { return m_connection; }
    // A new logon scope on the connection; it ends when the holder is destroyed.
    std::unique_ptr<CServerLogon> logon(int flags);

    // Inside an open scope only: forwarded to the connection unchanged.
    bool sendCommand(const std::string& command, int expected, std::string* text = nullptr,
                     int* code = nullptr);
    bool sendCommandLines(const std::string& command, int expectedFirst, int expectedLast,
                          std::string& text, bool keepFirstLine, int* code = nullptr);
    // One more reply's text; empty when reading failed.
    std::string readReply();

    IFaxConnectConfig* getConnectConfig() const;
    IFaxUser* getUserAccess() const;

    // Each opens its own scope (the user may be asked for credentials) and fails with the
    // scope's reason when it cannot be opened.
    // One command; the reply text is appended to text when given.
    bool execute(const std::string& command, int expected, std::string* text = nullptr);
    bool listFiles(const std::string& format, const std::string& directory,
                   const std::string& arguments, std::string& text);
    // The listing split into lines; a line ending with "\" joins the next one.
    bool listFileNames(const std::string& format, const std::string& directory,
                       const std::string& arguments, std::vector<std::string>& names);
    bool findFile(const std::string& directory, const std::string& name);
    [[nodiscard]] bool retrieveFile(const std::string& serverPath, const std::string& localPath,
                                    bool quiet,
                                    std::uint64_t maxBytes = CServerConnection::DOWNLOAD_BYTES);
    // Without openScope the caller holds a scope. An empty serverPath lets the server choose
    // the name and returns it.
    [[nodiscard]] bool storeFile(const std::string& localPath, std::string& serverPath,
                                 bool openScope, IFaxProgressUI* progress);
    bool deleteFile(const std::string& serverPath);

    // The lines of a listing as listFileNames splits them, each handed on as soon as it came
    // (so that the caller's work goes on while the server still sends). Lines may be handed on
    // before a failure.
    bool listLines(const std::string& format, const std::string& directory,
                   const std::string& arguments, const std::function<void(std::string&)>& line);

    // Splits a listing at line feeds as listFileNames does.
    static void splitListing(const std::string& text, std::vector<std::string>& lines);

private:
    CServerConnection* m_connection;
};
