// Listings, downloads and uploads of a control connection.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/faxerrorhelper.h"
#include "host/link/hosttext.h"
#include "host/link/serverconnection.h"
#include "host/link/serverdataconnection.h"
#include "ifaxconnectconfig.h"
#include "ifaxshell.h"
#include "platform/resourcechain.h"
#include "platform/safefile.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

constexpr int kListAttempts = 1002;
constexpr int kFileAttempts = 50;

enum class Start { Ok, Failed, Exhausted };

// Opens the data connection and sends the command until the server stops answering 425.
Start startTransfer(CServerConnection& connection, CServerDataConnection& data,
                    const std::string& command, int attempts, std::string* reply) {
    for (int i = 0; i < attempts; ++i) {
        if (!data.open())
            return Start::Failed;
        int code = 0;
        if (connection.sendCommand(command, 150, reply, &code))
            return Start::Ok;
        if (code != 425) {
            // Refused before the server took the data connection: it is still waiting in the
            // server's listener, and would meet the next transfer in place of its own.
            if (code != 0)
                data.keepForNextTransfer();
            return Start::Failed;
        }
    }
    return Start::Exhausted;
}

// Reads the closing reply of a transfer; false with the reply text when it is not 226.
bool readClosing(CServerConnection& connection, std::string& text) {
    int code = 0;
    if (!connection.readReply(code, text, false))
        return false;
    return code == 226;
}

class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Closes now; false with the system error.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            FaxErrorHelper::setSystemException();
            return false;
        }
        return true;
    }

private:
    int m_fd;
};

}  // namespace

bool CServerConnection::list(const std::string& format, const std::string& directory,
                             const std::string& arguments, std::string& text) {
    // The text is given only once all of it came.
    std::string all;
    bool received = false;
    const bool listed = list(format, directory, arguments, [&](const std::string& piece) {
        if (piece.empty()) {
            received = true;
            return;
        }
        all += piece;
    });
    if (listed || received)
        text = std::move(all);
    return listed;
}

bool CServerConnection::list(const std::string& format, const std::string& directory,
                             const std::string& arguments,
                             const std::function<void(const std::string&)>& pieces) {
    std::lock_guard hold(m_lock);
    if (!sendCommand(format, 200) || !setBinaryStream())
        return false;
    CServerDataConnection data(*this, false);
    std::string command = "LIST " + directory;
    if (const std::string extra = fax::text::trim(arguments); !extra.empty())
        command += " " + extra;
    switch (startTransfer(*this, data, command, kListAttempts, nullptr)) {
        case Start::Ok:
            break;
        case Start::Failed:
            return false;
        case Start::Exhausted:
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_DATACONNECT,
                                         fax::strid::DATA_CONNECTION_FAILED, "");
            return false;
    }
    // Whole lines go on as they arrive: a line feed is never part of a character of the wire.
    const auto wholeLines = [&](std::string& bytes) {
        const std::size_t end = bytes.rfind('\n');
        if (end == std::string::npos)
            return;
        pieces(fromWire(bytes.substr(0, end + 1)));
        bytes.erase(0, end + 1);
    };
    std::string bytes;
    if (!data.receiveText(bytes, wholeLines)) {
        disconnect();  // the closing reply would otherwise answer the next command
        return false;
    }
    if (!bytes.empty())
        pieces(fromWire(bytes));
    pieces({});  // all of it came
    std::string reply;
    if (readClosing(*this, reply))
        return true;
    if (isConnected())
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, reply, "");
    return false;
}

bool CServerConnection::readServerStatus() {
    std::lock_guard hold(m_lock);
    if (!setBinaryStream())
        return false;
    CServerDataConnection data(*this, false);
    switch (startTransfer(*this, data, "LIST status", kListAttempts, nullptr)) {
        case Start::Ok:
            break;
        case Start::Failed: {
            // A data connection that could not be made is reported with the PASV reply.
            std::string pasvText;
            if (!data.getOpenResult(pasvText))
                FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_DATACONNECT,
                                             fax::strid::DATA_CONNECTION_FAILED, pasvText);
            return false;
        }
        case Start::Exhausted:
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_DATACONNECT,
                                         fax::strid::DATA_CONNECTION_FAILED, "");
            return false;
    }
    std::string listing;
    if (!data.receiveText(listing)) {
        disconnect();  // the closing reply would otherwise answer the next command
        return false;
    }
    data.close();
    m_config->onServerReply(IFaxConnectConfig::REPLY_STATUS, fromWire(listing));
    std::string reply;
    if (readClosing(*this, reply))
        return true;
    if (isConnected())
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_DATACONNECT,
                                     fax::strid::CONNECT_FAILED, reply);
    return false;
}

bool CServerConnection::retrieve(const std::string& serverPath, const std::string& localPath,
                                 std::uint64_t maxBytes) {
    std::lock_guard hold(m_lock);
    if (!setBinaryStream())
        return false;
    CServerDataConnection data(*this, true);
    std::string opening;
    switch (startTransfer(*this, data, "RETR " + serverPath, kFileAttempts, &opening)) {
        case Start::Ok:
            break;
        case Start::Failed:
            return false;
        case Start::Exhausted:
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                         fax::strid::DATA_CONNECTION_FAILED,
                                         fax::platform::loadString(fax::strid::NO_DATA_CONNECTION));
            return false;
    }
    // The transfer goes to a temporary file beside the target, which replaces the target only
    // once the transfer ended well: a failed download leaves a file already there as it was.
    fax::platform::PendingFile file(localPath, fax::platform::SaveMode{0444, false});
    if (!file.result()) {
        disconnect();
        FaxErrorHelper::setException(
            FaxErrorHelper::FAX_FAILED,
            fax::platform::formatString(fax::strid::CANNOT_OPEN_FILE, {localPath}),
            std::strerror(file.result().error));
        return false;
    }
    long long count = 0;
    const bool received = data.receiveToFile(file.fd(), count, maxBytes);
    std::string reply;
    if (!received || !readClosing(*this, reply)) {
        if (received && isConnected())
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::TRANSFER_FAILED,
                                         reply);
        if (!received)
            disconnect();
        return false;
    }
    // A cut transfer may still be closed with 226; the size announced at the start tells.
    if (const long long announced = fax::host::announcedBytes(opening);
        announced >= 0 && count < announced) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::TRANSFER_FAILED,
                                     "received " + std::to_string(count) + " of the " +
                                         std::to_string(announced) + " bytes announced");
        return false;
    }
    if (const fax::platform::SaveResult saved = file.commit(); !saved) {
        FaxErrorHelper::setException(
            FaxErrorHelper::FAX_FAILED,
            fax::platform::formatString(fax::strid::CANNOT_OPEN_FILE, {localPath}),
            std::strerror(saved.error));
        return false;
    }
    return true;
}

bool CServerConnection::store(const std::string& localPath, std::string& serverPath,
                              IFaxProgressUI* progress) {
    std::lock_guard hold(m_lock);
    struct stat st {};
    const long long size = ::stat(localPath.c_str(), &st) == 0 ? st.st_size : 0;
    const int total = static_cast<int>(size);
    auto report = [&](int current) {
        if (progress)
            progress->onProgress(current, total, "", "", 0);
    };
    report(0);
    if (!setBinaryStream()) {
        report(total);
        return false;
    }
    CServerDataConnection data(*this, false);
    const bool chosenByServer = serverPath.empty();
    std::string reply;
    const std::string command = chosenByServer ? "STOT" : "STOR " + serverPath;
    switch (startTransfer(*this, data, command, kFileAttempts, &reply)) {
        case Start::Ok:
            break;
        case Start::Failed:
            report(total);
            return false;
        case Start::Exhausted:
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                         fax::strid::DATA_CONNECTION_FAILED, "");
            report(total);
            return false;
    }
    if (chosenByServer) {
        // "FILE: /tmp/doc7.tif (Opening new data connection)." names /tmp/doc7.tif.
        const auto slash = reply.find('/');
        if (slash == std::string::npos) {
            serverPath.clear();
        } else {
            const auto end = reply.find(" (", slash);
            serverPath = reply.substr(slash, end == std::string::npos ? end : end - slash);
        }
    }
    FileHandle file(::open(localPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        FaxErrorHelper::setSystemException();
        disconnect();
        report(total);
        return false;
    }
    if (!data.sendFromFile(file.get(), size, progress)) {
        disconnect();
        return false;
    }
    if (!file.close()) {
        disconnect();
        report(total);
        return false;
    }
    report(total);
    data.close();  // the end of the data tells the server the file is complete
    if (readClosing(*this, reply))
        return true;
    if (isConnected())
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, reply, "");
    return false;
}
