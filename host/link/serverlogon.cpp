/*
 * Opens a session in the constructor and ends it in the destructor, all under the connection's
 * lock. m_connected and m_loggedIn, filled in by openLogon, record what closeLogon has to undo.
 */
#include "host/link/serverlogon.h"

#include "common/faxerrorhelper.h"
#include "host/link/socketio.h"

CServerLogon::CServerLogon(CServerConnection& connection, int flags)
    : m_connection(connection), m_lock(connection.lock()), m_flags(flags) {
    if (!m_lock->held()) {
        // The work was asked to stop while another held the connection.
        FaxErrorHelper::setSocketException(fax::host::WSA_STOPPED);
        return;
    }
    m_connection.openLogon(m_flags, m_connected, m_loggedIn);
}

CServerLogon::~CServerLogon() {
    if (m_connected || m_loggedIn)
        m_connection.closeLogon(m_connected, m_loggedIn);
}

bool CServerLogon::isOpen() const {
    if (m_flags & CServerConnection::LOGON_NO_LOGIN)
        return m_connected;
    return m_connected && m_loggedIn;
}

void CServerLogon::reopen() {
    // Without the lock another thread may be using the session, so it is left alone.
    if (!m_lock->held())
        return;
    m_connection.closeLogon(m_connected, m_loggedIn);
    m_connection.openLogon(m_flags, m_connected, m_loggedIn);
}
