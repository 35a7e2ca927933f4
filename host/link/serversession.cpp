// Session start and end of a control connection: greeting, login, server information, status.

#include <memory>

#include "common/faxerrorhelper.h"
#include "host/link/serverconnection.h"
#include "ifaxconnectconfig.h"
#include "ifaxoptionconfig.h"
#include "ifaxshell.h"
#include "resources/stringids.h"

namespace {

// The reason of a refused password without an echo of the command (and so of the password).
std::string passwordReplyDetail(const std::string& reply, const std::string& password,
                                const std::string& quoted) {
    // The reply 'PASS "abc"': Login incorrect gives Login incorrect. The last quote-and-colon pair
    // ends the echo, so the same pair inside a password does not cut it early; then the colon and
    // blanks go. Without that pair the first colon ends the echo, and with no colon nothing is
    // kept.
    std::string detail = reply;
    if (reply.rfind("'PASS", 0) == 0 || reply.rfind("'ADMIN", 0) == 0) {
        auto end = reply.rfind("':");
        if (end == std::string::npos)
            end = reply.find(':', 1);
        detail = end == std::string::npos ? std::string() : reply.substr(end + 1);
        if (detail.starts_with(":"))
            detail.erase(0, 1);
        while (detail.starts_with(" "))
            detail.erase(0, 1);
    }
    // The whole detail is dropped if the password still shows in it, plain or quoted. An empty
    // password has to be excepted, because find matches an empty string in any text and would
    // clear every detail.
    if (!password.empty() &&
        (detail.find(password) != std::string::npos || detail.find(quoted) != std::string::npos))
        detail.clear();
    return detail;
}

// Keeps the last error of a failed login while the session's follow-up commands run: their
// failures on a session that is not logged in say nothing the user needs.
class KeepLastError {
public:
    // The error is captured here and put back on destruction, so the object must be made after the
    // failure to keep and before the commands that may replace it.
    explicit KeepLastError(bool keep)
        : m_keep(keep),
          m_code(FaxErrorHelper::getErrNum()),
          m_text(FaxErrorHelper::getErrorMessage()) {}
    ~KeepLastError() {
        if (m_keep)
            FaxErrorHelper::setException(m_code, m_text, std::string());
    }
    KeepLastError(const KeepLastError&) = delete;
    KeepLastError& operator=(const KeepLastError&) = delete;

private:
    bool m_keep;
    long m_code;
    std::string m_text;
};

}  // namespace

// Enters one scope of a session shared by count: the outermost connects, reads the greeting and
// logs in, inner ones find m_nesting above 0 and reuse the connection. closeLogon needs the
// resulting connected and loggedIn to decide what to end. login locks m_lock again on this thread,
// so the mutex has to be recursive.
void CServerConnection::openLogon(int flags, bool& connected, bool& loggedIn) {
    std::lock_guard hold(m_lock);
    std::unique_ptr<CWaitCursor> wait(m_shell ? m_shell->beginWait() : nullptr);
    connected = false;
    loggedIn = true;
    if (m_nesting == 0) {
        IFaxConnectConfig::ACCOUNT_DATA account;
        m_config->getAccountData(account);
        if (!connect(account.host, account.port)) {
            m_config->setState(1);
            return;
        }
    }
    // Counted before the greeting is read, so a scope that fails from here on is still taken off
    // the count by closeLogon.
    connected = true;
    ++m_nesting;
    if (m_nesting == 1) {
        int code = 0;
        std::string greeting;
        if (!readReply(code, greeting, false) || code != 220) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::CONNECT_FAILED,
                                         greeting);
            loggedIn = false;
            return;
        }
        m_config->onServerReply(IFaxConnectConfig::REPLY_GREETING, greeting);
        if (m_config->hasFeature(IFaxConnectConfig::FEATURE_NO_SERVER_MAC)) {
            std::string mac;
            if (!lookupServerMac(mac)) {
                loggedIn = false;
                return;
            }
            m_config->onServerReply(IFaxConnectConfig::REPLY_SERVER_MAC, mac);
        }
    }
    if (flags & LOGON_NO_LOGIN)
        return;
    if (m_nesting == 1) {
        // While this is set dropSession refuses, so nothing called during the login can reset the
        // count through it.
        m_loginInProgress = true;
        loggedIn = login((flags & LOGON_MAY_ASK) != 0);
        m_loginInProgress = false;
        if (loggedIn)
            readServerInfo();
        // The time zone is sent even after a failed login; the login error is then restored at the
        // end of this block. After a good login keep is false, and an error of the command stays.
        KeepLastError keep(!loggedIn);
        setLocalTimeZone();
    }
    if (flags & LOGON_READ_STATUS) {
        KeepLastError keep(!loggedIn);
        readServerStatus();
    }
    // The callback runs with the count at 1, so scopes it opens are inner ones and do not connect
    // again. Errors it leaves are replaced by the one that stood before.
    if (m_nesting == 1 && loggedIn && isConnected() && m_sessionReady) {
        KeepLastError keep(true);
        m_sessionReady();
    }
}

void CServerConnection::closeLogon(bool connected, bool loggedIn) {
    std::lock_guard hold(m_lock);
    // A scope that never counted itself has no session to end.
    if (!connected)
        return;
    // dropSession can bring the count to 0 while scopes are still open; their later closes must
    // not take it below that.
    if (m_nesting > 0)
        --m_nesting;
    if (m_nesting > 0 || !loggedIn)
        return;
    // After a broken connection there is no one to say goodbye to (and its error stays).
    if (isConnected())
        sendCommand("QUIT", 221);
    disconnect();
}

bool CServerConnection::login(bool mayAsk) {
    std::lock_guard hold(m_lock);
    IFaxConnectConfig::ACCOUNT_DATA account;
    m_config->getAccountData(account);
    auto ask = [&]() {
        if (!m_shell)
            return false;
        int remember = account.remember ? 1 : 0;
        if (!m_shell->askLogin(&account.login, &account.password, &remember, ""))
            return false;
        account.remember = remember != 0;
        m_config->setAccountData(account);
        return true;
    };
    if (account.login.empty() || account.password.empty()) {
        if (!mayAsk || !ask()) {
            m_config->setState(1);
            return false;
        }
    }
    std::string quoted;
    if (!quoteArgument(account.password, quoted)) {
        m_config->setState(1);
        return false;
    }
    std::string reply;
    for (;;) {
        int code = 0;
        if (sendCommand("USER " + m_config->getLogin(), 230, &reply, &code))
            break;
        // 230 above means that no password is wanted, 331 that one is; another code refuses the
        // user. Code 0, no code received, goes on to the connection check.
        if (code != 0 && code != 331) {
            m_config->setState(1);
            return false;
        }
        if (!isConnected()) {
            // The connection broke: no password can help.
            m_config->setState(1);
            return false;
        }
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "", "");
        code = 0;
        if (sendCommand("PASS " + quoted, 230, &reply, &code))
            break;
        if (code == 0) {
            // A reply without a code may echo the command: keep the password out of the error.
            const std::string text = FaxErrorHelper::getErrorMessage();
            if (text.find(account.password) != std::string::npos ||
                text.find(quoted) != std::string::npos)
                FaxErrorHelper::setException(FaxErrorHelper::getErrNum(), fax::strid::SERVER_ERROR,
                                             "");
            m_config->setState(1);
            return false;
        }
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::SERVER_ERROR,
                                     passwordReplyDetail(reply, account.password, quoted));
        if (!mayAsk || !ask()) {
            m_config->setState(1);
            return false;
        }
        // The new password must be quoted again, or the next round would send the refused one.
        if (!quoteArgument(account.password, quoted)) {
            m_config->setState(1);
            return false;
        }
    }
    m_config->onServerReply(IFaxConnectConfig::REPLY_LOGIN, reply);
    if (m_config->hasFeature(IFaxConnectConfig::FEATURE_ADMIN_COMMAND)) {
        // ADMIN is skipped for a logged-in user without the right to configure the server.
        // Otherwise its reply goes to m_config even when refused; a refusal has its error cleared
        // and the login still stands.
        if (m_config->isLoggedIn() &&
            !m_config->hasRight(IFaxConnectConfig::RIGHT_CONFIGURE_SERVER))
            return true;
        std::string adminReply;
        const bool admitted = sendCommand("ADMIN " + quoted, 230, &adminReply);
        m_config->onServerReply(IFaxConnectConfig::REPLY_ADMIN, adminReply);
        if (!admitted)
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "", "");
        return true;
    }
    m_config->setState(2);
    return true;
}

bool CServerConnection::readServerInfo() {
    std::lock_guard hold(m_lock);
    // Read once until dropSession clears the flag. A failed command leaves it unset, so the next
    // login asks again.
    if (m_serverInfoRead)
        return true;
    if (m_config->hasFeature(IFaxConnectConfig::FEATURE_SITE_VERSION)) {
        std::string text;
        if (!sendCommand("SITE VERSION", 200, &text))
            return false;
        m_config->onServerReply(IFaxConnectConfig::REPLY_SERVER_VERSION, text);
        if (m_config->hasFeature(IFaxConnectConfig::FEATURE_SITE_COMPATIBILITY)) {
            if (!sendCommand("SITE COMPATIBILITY", 200, &text))
                return false;
            m_config->onServerReply(IFaxConnectConfig::REPLY_COMPATIBILITY, text);
        }
    }
    m_serverInfoRead = true;
    if (!m_options || !m_options->getCancelVersionAlert()) {
        if (m_config->checkVersion() == IDYES && m_options)
            m_options->setCancelVersionAlert(true);
    }
    return true;
}

bool CServerConnection::setLocalTimeZone() {
    std::lock_guard hold(m_lock);
    if (!m_config->hasFeature(IFaxConnectConfig::FEATURE_TIME_ZONE))
        return true;
    return sendCommand("TZONE LOCAL", 200);
}

bool CServerConnection::setBinaryStream() {
    std::lock_guard hold(m_lock);
    if (!m_config->hasFeature(IFaxConnectConfig::FEATURE_BINARY_MODE))
        return true;
    return sendCommand("TYPE I", 200) && sendCommand("MODE S", 200);
}

bool CServerConnection::dropSession() {
    std::lock_guard hold(m_lock);
    if (m_loginInProgress)
        return false;
    m_config->setState(0);
    m_serverInfoRead = false;
    if (m_nesting > 0) {
        // One close has to bring the count to 0 whatever the depth: from 3 it is set to 1, and
        // closeLogon takes off the last.
        m_nesting = 1;
        closeLogon(true, false);
    }
    return true;
}
