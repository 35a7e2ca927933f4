#pragma once
// The appliance finder: one UDP socket on port 4557 over which appliances are found ("PING  "
// answered by "MSG") and a new appliance gets its first network settings ("SETSR" answered by
// "ACKSR", then "SETSP" answered by "ACKSP"). Owned by the server root; no thread of its own:
// the watcher handed to start reports readable data and the caller reads.

#include <cstdint>
#include <memory>
#include <string>

#include "ifaxhost.h"

class CFinderSocket {
public:
    static constexpr std::uint16_t FINDER_PORT = 4557;
    static constexpr std::size_t MAX_DATAGRAM = 4096;

    // Binds to the local address (all when empty) and the local port, with broadcasting on.
    // isOpen() tells whether the socket could be made.
    CFinderSocket(const std::string& localAddress, std::uint16_t localPort,
                  std::uint32_t destination, std::uint16_t destinationPort);
    ~CFinderSocket();
    CFinderSocket(const CFinderSocket&) = delete;
    CFinderSocket& operator=(const CFinderSocket&) = delete;

    bool isOpen() const { return m_socket >= 0; }
    int descriptor() const { return m_socket; }
    // One datagram to the destination; failures are not reported.
    void send(const std::string& text);
    // One datagram that is shorter than the buffer, with its sender; false when none is
    // waiting, reading failed or it was too long (it is dropped then).
    bool receive(std::string& text, std::string& sender);

private:
    std::uint32_t m_destination;  // host order
    std::uint16_t m_destinationPort;
    int m_socket = -1;
};

class CServerFinder : public IFaxHost::IServerFinder, public IFaxHost::IServerSetup {
public:
    CServerFinder() = default;
    ~CServerFinder() override;
    CServerFinder(const CServerFinder&) = delete;
    CServerFinder& operator=(const CServerFinder&) = delete;

    void start(IFaxHost::ISocketWatch* watcher, const std::string& localAddress) override;
    void ping() override;
    bool readAnnouncement(std::string& sender, std::string& word) override;
    void requestSetup(const std::string& requestId) override;
    bool readGrant(std::string& text) override;
    bool readResult(int& code) override;
    void sendSettings(const std::string& v1, const std::string& v2, const std::string& v3,
                      const std::string& v4, const std::string& v5, const std::string& v6) override;

    // Where datagrams go (default the limited broadcast 255.255.255.255:4557) and the local
    // port (default 4557; 0 lets the system choose). Take effect at the next start. False for
    // an address that is not a dotted IPv4 address.
    bool setDestination(const std::string& address, std::uint16_t port);
    void setLocalPort(std::uint16_t port) { m_localPort = port; }
    // The socket's descriptor, -1 before start.
    int descriptor() const { return m_socket ? m_socket->descriptor() : -1; }
    std::string getRequestId() const { return m_requestId; }
    std::string getGrantToken() const { return m_grantToken; }

private:
    void closeSocket();
    // One datagram of the expected kind: its sender and the text after the keyword.
    bool readMessage(const char* keyword, std::string& sender, std::string& text);

    std::unique_ptr<CFinderSocket> m_socket;
    IFaxHost::ISocketWatch* m_watcher = nullptr;
    std::string m_requestId;
    std::string m_grantToken;
    std::uint32_t m_destination = 0xFFFFFFFFu;
    std::uint16_t m_destinationPort = CFinderSocket::FINDER_PORT;
    std::uint16_t m_localPort = CFinderSocket::FINDER_PORT;
};
