// FaxXferd: the local TFTP server. Serves the folder its settings file names, as the user who
// starts it; a capability to bind a low port, when given, is dropped once the port is bound.
#include <arpa/inet.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "tftpacl.h"
#include "xferd/xferdserver.h"

namespace {

xferd::Server* g_server = nullptr;

void onSignal(int) {
    if (g_server)
        g_server->stop();
}

// Drops every capability: effective, permitted, inheritable and ambient.
bool dropCapabilities() {
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[2] = {};
    return syscall(SYS_capset, &header, data) == 0;
}

int usage() {
    std::fprintf(stderr, "usage: FaxXferd [-a ADDRESS] SETTINGS_FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t address = htonl(INADDR_ANY);
    std::string iniPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-a" && i + 1 < argc) {
            if (!fax::tftp::parseDottedAddress(argv[++i], address))
                return usage();
        } else if (!arg.empty() && arg[0] != '-' && iniPath.empty()) {
            iniPath = arg;
        } else {
            return usage();
        }
    }
    if (iniPath.empty())
        return usage();

    xferd::Server server(xferd::ServerSettings::read(iniPath));
    std::string why;
    if (!server.bind(address, why)) {
        std::fprintf(stderr, "FaxXferd: %s\n", why.c_str());
        server.log("not started: " + why);
        return 1;
    }
    if (!dropCapabilities()) {
        std::fprintf(stderr, "FaxXferd: cannot drop capabilities: %s\n", std::strerror(errno));
        return 1;
    }
    g_server = &server;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    server.log("serving on port " + std::to_string(server.port()));
    server.run();
    server.log("stopped");
    g_server = nullptr;
    return 0;
}
