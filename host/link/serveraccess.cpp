/*
 * Carries out commands, directory listings and file transfers on one server connection. The
 * operations that stand alone open a logon for their own duration and return false when it does
 * not open; the plain command and reply calls go straight to the connection and rely on a logon
 * held by the caller. Listings pass through one line splitter, whether they arrive whole or in
 * pieces, so both ways yield the same lines. Failed transfers put a readable message over the
 * connection's own error.
 */
#include "host/link/serveraccess.h"

#include "common/faxerrorhelper.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace {

// Only the ends are trimmed; a carriage return inside the line stays.
std::string trimCarriageReturns(std::string line) {
    while (!line.empty() && line.front() == '\r')
        line.erase(0, 1);
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Splits a listing fed in pieces into lines: at line feeds, carriage returns trimmed, a line
// ending with "\\" joined to the next with a space. A line goes on once it is complete.
class ListingLines {
public:
    explicit ListingLines(std::function<void(std::string&)> line) : m_line(std::move(line)) {}

    // Pieces may break anywhere. Fed "ab" and then "c\r\nd", it delivers "abc" and keeps "d" until
    // more text or finish() comes.
    void feed(std::string_view text) {
        std::size_t pos = 0;
        for (std::size_t end; (end = text.find('\n', pos)) != std::string_view::npos;
             pos = end + 1) {
            if (m_partial.empty()) {
                add(trimCarriageReturns(std::string(text.substr(pos, end - pos))));
            } else {
                m_partial.append(text.substr(pos, end - pos));
                // Trimmed only now that the line is whole, since a piece may end between the
                // carriage return and the line feed.
                add(trimCarriageReturns(std::move(m_partial)));
                // Needed after the move, which leaves the string valid but with unspecified
                // content.
                m_partial.clear();
            }
        }
        m_partial.append(text.substr(pos));
    }

    // The text ended: what is left is the last line.
    void finish() {
        // A text that ends with a line feed leaves nothing here, so no empty last line is made up.
        if (!m_partial.empty()) {
            add(trimCarriageReturns(std::move(m_partial)));
            m_partial.clear();
        }
        // The last line asked for a continuation that never came; it is delivered as it stands, or
        // it would be lost.
        if (m_joining) {
            m_joining = false;
            m_line(m_pending);
        }
    }

private:
    void add(std::string line) {
        const bool joinNext = !line.empty() && line.back() == '\\';
        if (m_joining)
            m_pending += " " + line;
        else
            m_pending = std::move(line);
        m_joining = joinNext;
        // The receiver may move the string away: m_joining is false by now, so the next line is
        // assigned afresh and not appended.
        if (!joinNext)
            m_line(m_pending);
    }

    std::function<void(std::string&)> m_line;
    std::string m_partial;  // after the last line feed
    std::string m_pending;  // a line that joins the next
    bool m_joining = false;
};

// Moves the current error message into the detail under a new message.
void wrapError(const std::string& message) {
    // The old message is read as an argument, before setException() replaces it.
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, message,
                                 FaxErrorHelper::getErrorMessage());
}

}  // namespace

// The result is never null, but the logon may have failed, so callers have to test isOpen().
std::unique_ptr<CServerLogon> CServerAccess::logon(int flags) {
    return std::make_unique<CServerLogon>(*m_connection, flags);
}

bool CServerAccess::sendCommand(const std::string& command, int expected, std::string* text,
                                int* code) {
    return m_connection->sendCommand(command, expected, text, code);
}

bool CServerAccess::sendCommandLines(const std::string& command, int expectedFirst,
                                     int expectedLast, std::string& text, bool keepFirstLine,
                                     int* code) {
    return m_connection->sendCommandLines(command, expectedFirst, expectedLast, text, keepFirstLine,
                                          code);
}

// An empty string stands for a failed read as well as for an empty reply; the caller cannot tell
// them apart.
std::string CServerAccess::readReply() {
    int code = 0;
    std::string text;
    if (!m_connection->readReply(code, text, false))
        return std::string();
    return text;
}

IFaxConnectConfig* CServerAccess::getConnectConfig() const {
    return m_connection->getConnectConfig();
}

IFaxUser* CServerAccess::getUserAccess() const {
    return m_connection->getUserAccess();
}

bool CServerAccess::execute(const std::string& command, int expected, std::string* text) {
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return false;
    std::string reply;
    const bool ok = m_connection->sendCommand(command, expected, &reply);
    // Appended, not assigned, and also after a failed command, so that the caller can show the
    // server's answer. Without a logon the text stays unchanged.
    if (text)
        *text += reply;
    return ok;
}

bool CServerAccess::listFiles(const std::string& format, const std::string& directory,
                              const std::string& arguments, std::string& text) {
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return false;
    return m_connection->list(format, directory, arguments, text);
}

bool CServerAccess::listLines(const std::string& format, const std::string& directory,
                              const std::string& arguments,
                              const std::function<void(std::string&)>& line) {
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return false;
    ListingLines lines(line);
    // An empty piece marks the end of the listing. It has to reach finish(), or a last line
    // without a line feed would be missing.
    return m_connection->list(format, directory, arguments, [&](const std::string& piece) {
        if (piece.empty())
            lines.finish();
        else
            lines.feed(piece);
    });
}

void CServerAccess::splitListing(const std::string& text, std::vector<std::string>& lines) {
    lines.clear();
    ListingLines split([&](std::string& line) { lines.push_back(std::move(line)); });
    split.feed(text);
    split.finish();
}

bool CServerAccess::listFileNames(const std::string& format, const std::string& directory,
                                  const std::string& arguments, std::vector<std::string>& names) {
    // Cleared first, so a failed listing does not leave old names behind.
    names.clear();
    std::string text;
    if (!listFiles(format, directory, arguments, text))
        return false;
    splitListing(text, names);
    return true;
}

// Lists the whole directory and compares exactly, upper and lower case included. False also comes
// back when the listing fails, so it does not prove that the file is absent.
bool CServerAccess::findFile(const std::string& directory, const std::string& name) {
    std::string text;
    if (!listFiles("FileFmt %f", directory, "", text))
        return false;
    std::vector<std::string> lines;
    splitListing(text, lines);
    for (const auto& line : lines)
        if (line == name)
            return true;
    return false;
}

bool CServerAccess::retrieveFile(const std::string& serverPath, const std::string& localPath,
                                 bool quiet, std::uint64_t maxBytes) {
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return false;
    if (m_connection->retrieve(serverPath, localPath, maxBytes))
        return true;
    // With quiet set the error stays as the connection left it, for callers that expect the file
    // to be missing at times.
    if (!quiet)
        wrapError(
            fax::platform::formatString(fax::strid::SERVER_CONFIG_ACCESS_FAILED, {serverPath}));
    return false;
}

bool CServerAccess::storeFile(const std::string& localPath, std::string& serverPath, bool openScope,
                              IFaxProgressUI* progress) {
    // Declared outside the block so that the logon lasts until the transfer is over. With
    // openScope false the caller must hold one.
    std::unique_ptr<CServerLogon> scope;
    if (openScope) {
        scope = logon(CServerConnection::LOGON_MAY_ASK);
        if (!scope->isOpen())
            return false;
    }
    if (m_connection->store(localPath, serverPath, progress))
        return true;
    wrapError(fax::platform::formatString(fax::strid::CANNOT_SAVE_TO_SERVER, {localPath}));
    return false;
}

bool CServerAccess::deleteFile(const std::string& serverPath) {
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return false;
    std::string reply;
    // 250 is the FTP reply for a completed file action; any other answer becomes the detail of the
    // error below.
    if (m_connection->sendCommand("DELE " + serverPath, 250, &reply))
        return true;
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::CANNOT_DELETE_FAX, reply);
    return false;
}
