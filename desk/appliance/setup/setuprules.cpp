/*
 * Turns radio positions, counts, typed text and clock ticks into page numbers, string ids, step
 * codes and text, leaving drawing and sending to the caller. The appliance list and the set-up
 * exchange keep state between calls; the free functions depend on their arguments alone. In the
 * exchange the caller asks readWanted() how to read a datagram, reports it through setGranted() or
 * setResult(), and acts on the step that tick() returns. followDigits() and followValue() convert
 * the same telephone value in opposite directions.
 */
#include "desk/appliance/setup/setuprules.h"

#include <arpa/inet.h>

#include <cctype>

#include "platform/text.h"
#include "resources/stringids.h"

namespace fax::setup {

TaskChoice taskChoice(int radio) {
    switch (radio) {
        case 0:
            return {TASK_ACCESS, PAGE_LOGIN};
        case 2:
            return {TASK_NEW_APPLIANCE, PAGE_NETWORK};
        default:
            // Radio 1 lands here, as does a value outside 0 to 2.
            return {TASK_CHANGE, PAGE_ACCOUNTS};
    }
}

int taskRadioShown(int radio, int serverCount) {
    return serverCount == 0 && radio == 1 ? 0 : radio;
}

int backPage(int page, int task) {
    // With TASK_ACCESS the login page follows the task page directly, so Back skips the account
    // list.
    if (page == PAGE_LOGIN && task != TASK_ACCESS)
        return PAGE_ACCOUNTS;
    return PAGE_TASK;
}

AccountListButtons accountListButtons(int count, int selected) {
    AccountListButtons b;
    if (count <= 0)
        return b;
    b.change = true;
    if (count == 1)
        return b;
    b.remove = true;
    b.up = selected != 0;
    b.down = selected + 1 != count;
    return b;
}

unsigned checkAccount(TypedAccount& account) {
    // Trimming edits the caller's record, so a host of spaces counts as empty and later use of the
    // record sees the trimmed text.
    account.host = text::trim(account.host, text::kSpaces);
    account.login = text::trim(account.login, text::kSpaces);
    account.password = text::trim(account.password, text::kSpaces);
    if (account.host.empty())
        return strid::SETUP_HOST_EMPTY;
    if (account.login.empty())
        return strid::SETUP_LOGIN_EMPTY;
    if (account.password.empty())
        return strid::SETUP_PASSWORD_EMPTY;
    return 0;
}

IFaxConnectConfig::ACCOUNT_DATA accountData(const TypedAccount& account) {
    IFaxConnectConfig::ACCOUNT_DATA data;
    data.login = account.login;
    data.password = account.password;
    data.host = account.host;
    data.hostDisplayName = account.displayName;
    data.port = account.port;
    data.remember = account.remember;
    return data;
}

bool sameAccount(const IFaxConnectConfig::ACCOUNT_DATA& existing, const TypedAccount& typed) {
    return existing.login == typed.login && existing.host == typed.host &&
           existing.port == typed.port;
}

bool CFoundAppliances::add(const std::string& host, const std::string& port) {
    const std::string key = port.empty() ? host : host + ":" + port;
    for (const std::string& k : m_keys)
        if (k == key)
            return false;
    m_keys.push_back(key);
    return true;
}

int CFoundAppliances::portValue(const std::string& port) {
    return text::toInt(port);
}

std::string dottedAddress(std::uint32_t hostOrder) {
    in_addr a{};
    a.s_addr = htonl(hostOrder);
    char buffer[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, buffer, sizeof buffer);
    return buffer;
}

std::uint32_t addressValue(const std::string& dotted) {
    in_addr a{};
    if (dotted.empty() || ::inet_pton(AF_INET, dotted.c_str(), &a) != 1)
        return 0;
    return ntohl(a.s_addr);
}

void CSetupExchange::reset() {
    *this = CSetupExchange();
}

CSetupExchange::Read CSetupExchange::readWanted() const {
    // A grant that comes early moves reading on to results at once, before tick() has sent the
    // settings.
    if (m_ticks < 3 && !m_granted)
        return READ_GRANT;
    if (m_ticks < 6 && !m_accepted)
        return READ_RESULT;
    return READ_NONE;
}

CSetupExchange::Outcome CSetupExchange::tick() {
    ++m_ticks;
    if (m_ticks < 3) {
        if (!m_granted)
            return {STEP_REQUEST};
        // An early grant skips the remaining waits: granted before the first tick, the count jumps
        // from 1 to 3 and the settings go out on that tick; a good result before the next tick
        // then jumps it from 4 to 6.
        m_ticks = 3;
    }
    if (m_ticks == 3) {
        if (!m_granted)
            return {STEP_END, strid::SETUP_NO_ANSWER, false};
        return {STEP_SEND_SETTINGS};
    }
    if (m_ticks < 6) {
        if (!m_accepted)
            return {STEP_RESEND};
        m_ticks = 6;
    }
    if (m_ticks == 6) {
        if (m_accepted)
            return {STEP_END, strid::SETUP_RESTARTING, true};
        return {STEP_END, strid::SETUP_TIMED_OUT, false};
    }
    // Reached only when tick() is called again after the sixth tick without a reset().
    return {STEP_END, strid::SETUP_UNKNOWN_ERROR, false};
}

std::string restartWaitText(const std::string& base, int failedTries) {
    // A negative count would become a huge length when cast, so it is taken as 0.
    return base + std::string(static_cast<std::size_t>(failedTries > 0 ? failedTries : 0), '.');
}

FollowDigits followDigits(const std::string& value) {
    FollowDigits digits{};
    std::string inside;
    if (const auto open = value.find('('); open != std::string::npos) {
        const auto close = value.find(')', open + 1);
        if (close != std::string::npos)
            inside = value.substr(open + 1, close - open - 1);
    }
    // A missing or unclosed parenthesis ends here too, so "755" and "755(2" give all ten digits.
    if (inside.empty()) {
        digits.fill(true);
        return digits;
    }
    for (char c : inside)
        if (c >= '0' && c <= '9')
            digits[static_cast<std::size_t>(c - '0')] = true;
    return digits;
}

std::string followValue(const std::string& areaCode, const FollowDigits& digits) {
    std::string joined;
    int checked = 0;
    for (std::size_t d = 0; d < digits.size(); ++d)
        if (digits[d]) {
            if (!joined.empty())
                joined += '|';
            joined += static_cast<char>('0' + d);
            ++checked;
        }
    // No restriction is written as empty text, which followDigits() reads back as all ten; 2 and 8
    // with area code 755 give "755(2|8)".
    if (checked == 0 || checked == static_cast<int>(digits.size()))
        return {};
    return areaCode + "(" + joined + ")";
}

}  // namespace fax::setup
