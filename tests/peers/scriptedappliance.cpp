/*
 * Runs the Python appliance script as a child process in a temporary directory of its own and
 * reads back what it wrote there. start writes the scenario, launches the script and polls for the
 * port file; the query methods then parse the transcript file afresh on each call, so they see the
 * lines written up to that moment. stop ends the process and deletes the directory, so log and
 * transcript have to be read before it.
 */
#include "tests/peers/scriptedappliance.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/testfiles.h"

namespace faxtest {
namespace fs = std::filesystem;
namespace {

using fax::test::readFile;

constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

std::string ScriptedAppliance::unavailableReason() {
    if (access(kPython, X_OK) != 0)
        return "/usr/bin/python3 is not installed";
    if (access(FAX_APPLIANCE_SCRIPT, R_OK) != 0)
        return std::string("the appliance script is missing: ") + FAX_APPLIANCE_SCRIPT;
    return {};
}

ScriptedAppliance::~ScriptedAppliance() {
    stop();
}

std::string ScriptedAppliance::start(const std::string& scenarioJson) {
    stop();
    if (std::string reason = unavailableReason(); !reason.empty())
        return reason;
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/faxpeer-appliance-XXXXXX";
    if (!mkdtemp(tmpl))
        return "cannot make a temporary directory";
    dir_ = tmpl;
    files_ = dir_ / "root";
    fs::create_directories(files_ / "tmp");
    {
        // The inner scope closes the stream, and so flushes the scenario, before the script is
        // started.
        std::ofstream out(dir_ / "scenario.json", std::ios::binary);
        out << scenarioJson;
        if (!out)
            return "cannot write the scenario";
    }
    const fs::path portFile = dir_ / "port";
    std::string error;
    if (!process_.start(
            {kPython, FAX_APPLIANCE_SCRIPT, "--scenario", (dir_ / "scenario.json").string(),
             "--root", files_.string(), "--transcript", (dir_ / "transcript").string(),
             "--port-file", portFile.string()},
            dir_ / "appliance.log", &error)) {
        stop();
        return "cannot start the appliance: " + error;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // The port file's appearance is the signal that the script is ready.
        if (fs::exists(portFile)) {
            port_ = static_cast<uint16_t>(std::atoi(readFile(portFile).c_str()));
            return {};
        }
        // A script that has exited will not write the file any more, so the loop ends at once
        // instead of after ten seconds.
        if (!process_.running())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The log lies in the directory that stop deletes, so it is read first.
    std::string reason = "the appliance did not start: " + log();
    stop();
    return reason;
}

void ScriptedAppliance::stop() {
    // The process goes before its directory, since it writes there. A second call finds dir_ empty
    // and removes nothing, which lets start and the destructor call this at any time.
    process_.stop();
    port_ = 0;
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        dir_.clear();
        files_.clear();
    }
}

std::string ScriptedAppliance::log() const {
    return dir_.empty() ? std::string() : readFile(dir_ / "appliance.log");
}

std::vector<TranscriptLine> ScriptedAppliance::transcript() const {
    std::vector<TranscriptLine> lines;
    if (dir_.empty())
        return lines;
    std::istringstream in(readFile(dir_ / "transcript"));
    std::string line;
    while (std::getline(in, line)) {
        // "<connection> C <command>" or "<connection> E <event>"
        size_t space = line.find(' ');
        if (space == std::string::npos || line.size() < space + 3)
            continue;
        // "3 C RETR /x" has its first space at 1, so the kind is character 2 and the text starts
        // at 4. Shorter lines were skipped above.
        TranscriptLine entry;
        entry.connection = std::atoi(line.substr(0, space).c_str());
        entry.isEvent = line[space + 1] == 'E';
        entry.text = line.substr(space + 3);
        lines.push_back(std::move(entry));
    }
    return lines;
}

std::vector<std::string> ScriptedAppliance::commands(int connection) const {
    std::vector<std::string> out;
    for (const TranscriptLine& line : transcript())
        if (!line.isEvent && (connection == 0 || line.connection == connection))
            out.push_back(line.text);
    return out;
}

int ScriptedAppliance::connectionCount() const {
    int count = 0;
    for (const TranscriptLine& line : transcript())
        if (line.isEvent && line.text == "open")
            ++count;
    return count;
}

bool ScriptedAppliance::waitForEvent(int connection, const std::string& event,
                                     int timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The transcript is read before the clock is checked, so a time-out of 0 still looks once,
        // and an event written during the last sleep is still found.
        for (const TranscriptLine& line : transcript())
            if (line.isEvent && line.connection == connection && line.text == event)
                return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace faxtest
