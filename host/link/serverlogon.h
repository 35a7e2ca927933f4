#pragma once
// A logon scope: holds the connection's lock for its whole life; the outermost scope connects,
// reads the greeting and logs in, and its end sends "QUIT". Nested scopes ride on the outer
// one's session. A scope whose thread's work is asked to stop while it waits for the lock never
// opens (common/workstop.h).

#include "host/link/serverconnection.h"

class CServerLogon {
public:
    // flags: CServerConnection::LOGON_NO_LOGIN, LOGON_MAY_ASK, LOGON_READ_STATUS.
    CServerLogon(CServerConnection& connection, int flags);
    ~CServerLogon();
    CServerLogon(const CServerLogon&) = delete;
    CServerLogon& operator=(const CServerLogon&) = delete;

    // Whether commands may be sent; when false the last error says why.
    bool isOpen() const;
    // Ends this scope's session part and starts it again, keeping the lock.
    void reopen();

private:
    CServerConnection& m_connection;
    CServerLockPtr m_lock;
    bool m_connected = false;
    bool m_loggedIn = false;
    int m_flags;
};
