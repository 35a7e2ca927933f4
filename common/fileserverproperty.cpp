/*
 * Keeps a record's server identity as a set of text fields and finds the account it belongs to.
 * The fields are filled either from a live account or from stored text of up to six lines, which
 * getText writes back in the same order. The record id, the owner and the display name are not
 * part of that text, so the parsing constructors take the id separately. Account lookup uses the
 * account given at construction, or else searches the account list by the parsed fields.
 */
#include "common/internal/fileserverproperty.h"

#include "common/internal/faxrecordtext.h"
#include "ifaxconnectconfig.h"
#include "platform/text.h"

CFileServerProperty::CFileServerProperty(IFaxConnectConfig* account, const std::string& id,
                                         const std::string& owner, const std::string& ownerName)
    : m_account(account) {
    std::string mac, host, displayName, login;
    if (account) {
        mac = account->getServerMac();
        host = account->getHostName();
        displayName = account->getHostDisplayName();
        login = account->getLogin();
    }
    // The order here must match the Text indexes, because the loop below stores each entry by its
    // position. Without an account the four server fields stay empty, but the flag is still "0".
    const std::string_view texts[TEXT_COUNT] = {"0",   mac,       host, login, displayName,
                                                owner, ownerName, id,   {}};
    std::size_t size = 0;
    for (std::string_view text : texts)
        size += text.size();
    m_texts.reset({}, size);
    for (std::size_t i = 0; i < TEXT_COUNT; ++i)
        m_texts.set(i, texts[i]);
}

CFileServerProperty::CFileServerProperty(const std::string& text, IFaxConnectConfig* account,
                                         const std::string& id)
    : m_account(account) {
    parseText(text, id);
}

CFileServerProperty::CFileServerProperty(const std::string& text, IFaxConnectConfigVector* accounts,
                                         const std::string& id)
    : m_accounts(accounts) {
    parseText(text, id);
}

void CFileServerProperty::parseText(const std::string& text, const std::string& id) {
    // The flag is "0" when the text has none; only flag "0" keeps the server fields.
    m_texts.reset(text, id.size() + 1);
    m_texts.set(ID, id);
    m_texts.set(FLAG, "0");
    if (text.empty())
        return;
    const Text fields[] = {FLAG, MAC, HOST, LOGIN, OWNER_NAME, RESERVED};
    const std::string_view source = m_texts.source();
    std::size_t line = 0;
    std::size_t start = 0;
    // Lines past the sixth are ignored, and a shorter text leaves the remaining fields unset:
    // "0\nM1\nh1" fills only FLAG, MAC and HOST.
    while (line < std::size(fields)) {
        const std::size_t end = source.find('\n', start);
        m_texts.set(fields[line],
                    fax::text::trimView(source.substr(
                        start, end == std::string::npos ? std::string::npos : end - start)));
        ++line;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // A blank first line has replaced the default "0" by now, so it clears the server fields too.
    if (m_texts.view(FLAG) != "0") {
        for (Text field : {MAC, HOST, LOGIN, OWNER_NAME, RESERVED})
            m_texts.set(field, {});
    }
}

std::string CFileServerProperty::getText() const {
    std::string text;
    for (Text field : {FLAG, MAC, HOST, LOGIN, OWNER_NAME}) {
        text.append(m_texts.view(field));
        text.push_back('\n');
    }
    text.append(m_texts.view(RESERVED));
    return text;
}

IFaxConnectConfig* CFileServerProperty::getConnectConfig() const {
    if (m_account)
        return m_account;
    const std::string_view mac = m_texts.view(MAC), host = m_texts.view(HOST);
    if (!m_accounts || (mac.empty() && host.empty()))
        return nullptr;
    const int count = m_accounts->count();
    for (int i = 0; i < count; ++i) {
        IFaxConnectConfig* account = m_accounts->item(i);
        if (!account)
            continue;
        // The host counts only when no MAC was stored; the login must match either way, and the
        // first match wins.
        const bool same =
            mac.empty() ? account->getHostName() == host : account->getServerMac() == mac;
        if (same && account->getLogin() == m_texts.view(LOGIN))
            return account;
    }
    return nullptr;
}
