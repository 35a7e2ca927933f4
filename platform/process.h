#pragma once
// Starting other programs with an argument vector (never through a shell), and handing files
// to the user's mail program.

#include <sys/types.h>

#include <string>
#include <vector>

namespace fax::platform {

struct SpawnOptions {
    bool wait = false;              // wait for the program to end
    int timeoutMs = -1;             // with wait: give up waiting after this long (-1: no limit)
    std::string* output = nullptr;  // with wait: receives what the program writes to stdout
    // Without wait: receives the read end of a pipe on the program's stdout, which the caller
    // reads and closes; the program is then not reaped in the background: end with waitProcess.
    int* outputFd = nullptr;
    // The program's whole environment ("NAME=value" each); null: this process's.
    const std::vector<std::string>* environment = nullptr;
    bool newSession = false;  // the program leads a session of its own
    // Standard input, output and error on /dev/null (output stays on the pipe when it is read).
    bool nullStreams = false;
    // Every descriptor above standard error is closed in the program, also those not marked
    // close-on-exec that the caller inherited.
    bool closeOtherFds = false;
};

struct SpawnResult {
    bool started = false;   // the program could be started
    bool exited = false;    // it ended while we waited (exitCode is then valid)
    bool timedOut = false;  // the wait gave up; the program goes on running
    int exitCode = -1;      // exit status, or 128 + signal number when a signal ended it
    pid_t pid = -1;
    std::string error;  // why it could not be started
};

// Starts argv[0] (searched in this process's PATH when it holds no "/") with the arguments
// argv[1..], the process's environment (or the one given) and working directory. A program that is
// not waited for, or whose wait timed out, is reaped in the background when it ends. Any thread.
SpawnResult startProcess(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// Waits for a program started with outputFd to end (timeoutMs -1: no limit). A program still
// running at the limit is killed. Any thread.
SpawnResult waitProcess(pid_t pid, int timeoutMs);

// Opens a new message in the user's mail program with the files attached ("xdg-email"), and
// waits for xdg-email to hand it over. True when xdg-email ended with status 0. On failure
// noMailProgram (when given) tells whether no mail program could be found or started (no
// xdg-email, or its status 3 or 4) rather than the request being wrong.
bool sendMail(const std::vector<std::string>& attachments, bool* noMailProgram = nullptr);

}  // namespace fax::platform
