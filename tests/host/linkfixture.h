#pragma once
// A server link on one account, as a server node would hold it: the shell, the account, the
// connection and a folder's access to it.

#include <memory>
#include <set>
#include <string>

#include "host/link/serveraccess.h"
#include "host/link/serverconnection.h"
#include "tests/support/fakeconnectconfig.h"
#include "tests/support/fakeshell.h"

namespace fax::test {

struct LinkSession {
    LinkSession(int port, const std::string& login, const std::string& password,
                std::set<unsigned> features = FakeConnectConfig::newServer())
        : config("127.0.0.1", port, login, password, std::move(features)),
          connection(&shell, &config),
          access(&connection) {
        connection.setTimeouts(5000, 5000);
    }

    FakeShell shell;
    FakeConnectConfig config;
    CServerConnection connection;
    CServerAccess access;
};

}  // namespace fax::test
