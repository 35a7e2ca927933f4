// The scripted appliance (tests/appliance/appliance.py) run for a test on a free loopback
// port, with its scenario, its file tree and the transcript of every command it received.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/peers/peerprocess.h"

namespace faxtest {

struct TranscriptLine {
    int connection = 0;    // numbered from 1 in the order the appliance accepted them
    bool isEvent = false;  // "open", "eof", "drop", "quit", "idle"; otherwise a command
    std::string text;

    bool operator==(const TranscriptLine&) const = default;
};

class ScriptedAppliance {
public:
    // Empty when this machine can run the appliance, otherwise the reason it cannot.
    static std::string unavailableReason();

    ScriptedAppliance() = default;
    ~ScriptedAppliance();
    ScriptedAppliance(const ScriptedAppliance&) = delete;
    ScriptedAppliance& operator=(const ScriptedAppliance&) = delete;

    // Starts the appliance with a scenario (JSON text, keys described in appliance.py) and
    // returns once it listens. Empty on success, otherwise the reason.
    std::string start(const std::string& scenarioJson = "{}");
    void stop();

    uint16_t port() const { return port_; }
    // The appliance's file tree: "RETR /x" reads root()/x, uploads land here.
    const std::filesystem::path& root() const { return files_; }
    // What the appliance wrote to its output (Python errors show here).
    std::string log() const;

    std::vector<TranscriptLine> transcript() const;
    // The commands received, in order; connection 0 means every connection.
    std::vector<std::string> commands(int connection = 0) const;
    // Number of connections the appliance has accepted so far.
    int connectionCount() const;
    // Waits until the transcript holds the event for the connection; false after timeoutMs.
    bool waitForEvent(int connection, const std::string& event, int timeoutMs = 5000) const;

private:
    std::filesystem::path dir_;
    std::filesystem::path files_;
    uint16_t port_ = 0;
    PeerProcess process_;
};

}  // namespace faxtest
