#pragma once
// Declarations of the server link shared with the client: the appliance finder and the first
// network set-up of a new appliance, and the modem actions.

#include <string>

class IFaxHost {
public:
    enum ENUM_MODEM_ACTION {
        MODEM_ENABLE = 0,
        MODEM_DISABLE = 1,
        MODEM_ANSWER = 2,
    };

    // Message with which a watcher reports that the finder's socket has a datagram.
    static constexpr unsigned MSG_FINDER_READY = 2023;

    // Stands in for the window that a socket's readiness is posted to: the client maps the
    // descriptor onto its event loop and calls the finder's read operations when it is
    // readable. Borrowed; the finder calls unwatchSocket before it closes the descriptor.
    class ISocketWatch {
    public:
        virtual void watchSocket(int descriptor, unsigned message) = 0;
        virtual void unwatchSocket(int descriptor) = 0;

    protected:
        ~ISocketWatch() = default;
    };

    // Discovery of appliances on the local network over UDP. Single-threaded.
    class IServerFinder {
    public:
        virtual ~IServerFinder() = default;
        // Replaces the socket of an earlier start with a new one bound to the local address
        // (all addresses when empty) and hands it to the watcher (may be null: then the
        // caller polls).
        virtual void start(ISocketWatch* watcher, const std::string& localAddress) = 0;
        // Broadcasts "PING" with its two blanks.
        virtual void ping() = 0;
        // One datagram; TRUE for an announcement, with its sender and its first word.
        virtual bool readAnnouncement(std::string& sender, std::string& word) = 0;
    };

    // First network set-up of a new appliance, on the same socket as the finder.
    class IServerSetup {
    public:
        // Deletes the whole finder.
        virtual ~IServerSetup() = default;
        virtual void start(ISocketWatch* watcher, const std::string& localAddress) = 0;
        // Keeps the id and broadcasts the request.
        virtual void requestSetup(const std::string& requestId) = 0;
        // One datagram; TRUE for the grant of the kept request, whose token is then kept.
        virtual bool readGrant(std::string& text) = 0;
        // One datagram; TRUE only for the kept request's result with code 0. The code read, or
        // -1 when none could be read.
        virtual bool readResult(int& code) = 0;
        // Broadcasts the settings with the kept grant token.
        virtual void sendSettings(const std::string& v1, const std::string& v2,
                                  const std::string& v3, const std::string& v4,
                                  const std::string& v5, const std::string& v6) = 0;
    };
};
