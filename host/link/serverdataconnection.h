#pragma once
// One passive data connection beside a control connection, made for one transfer. The control
// connection's lock must be held for its whole life.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CServerConnection;
class IFaxProgressUI;

class CServerDataConnection {
public:
    static constexpr std::size_t BUFFER_SIZE = 16284;
    static constexpr std::size_t FILE_CHUNK = 4071;

    // With sendPwd, closing sends "PWD" on the control connection (any reply accepted).
    CServerDataConnection(CServerConnection& connection, bool sendPwd);
    // Closes the data socket when the last open succeeded.
    ~CServerDataConnection();
    CServerDataConnection(const CServerDataConnection&) = delete;
    CServerDataConnection& operator=(const CServerDataConnection&) = delete;

    // "PASV", then a connection to the account's host at the port it names (never to the
    // address in the reply). Closes an earlier socket first.
    bool open();
    void close();
    bool getOpenResult(std::string& pasvText) const;
    // The server refused the transfer before taking the connection: it stays with the control
    // connection for the next transfer, which the server will make on it.
    void keepForNextTransfer();

    // Everything up to the end of the data, as bytes of the wire. With `taken`, it is called
    // after each piece arrives and may remove what it used from the front of text.
    bool receiveText(std::string& text, const std::function<void(std::string&)>& taken = nullptr);
    // Writes everything to fd; count receives the bytes written. More than maxBytes, or data
    // that does not end within the download's time, drops the control connection.
    bool receiveToFile(int fd, long long& count, std::uint64_t maxBytes);
    // Sends the file's content, reporting progress (may be null).
    bool sendFromFile(int fd, long long total, IFaxProgressUI* progress);

private:
    CServerConnection& m_connection;
    bool m_opened = false;
    bool m_sendPwd;
    std::string m_pasvText;
    int m_socket = -1;
    int m_port = 0;
    std::vector<char> m_buffer;
};
