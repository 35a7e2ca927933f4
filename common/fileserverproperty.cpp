#include "common/internal/fileserverproperty.h"

#include "common/internal/faxrecordtext.h"
#include "ifaxconnectconfig.h"
#include "platform/text.h"

using fax::text::trim;

CFileServerProperty::CFileServerProperty(IFaxConnectConfig* account, const std::string& id,
                                         const std::string& owner, const std::string& ownerName)
    : m_owner(owner), m_ownerName(ownerName), m_id(id), m_account(account) {
    if (account) {
        m_mac = account->getServerMac();
        m_host = account->getHostName();
        m_hostDisplayName = account->getHostDisplayName();
        m_login = account->getLogin();
    }
}

CFileServerProperty::CFileServerProperty(const std::string& text, IFaxConnectConfig* account,
                                         const std::string& id)
    : m_id(id), m_account(account) {
    parseText(text);
}

CFileServerProperty::CFileServerProperty(const std::string& text, IFaxConnectConfigVector* accounts,
                                         const std::string& id)
    : m_id(id), m_accounts(accounts) {
    parseText(text);
}

void CFileServerProperty::parseText(const std::string& text) {
    m_flag = std::string(1, '0');
    if (text.empty())
        return;
    std::string* const fields[] = {&m_flag, &m_mac, &m_host, &m_login, &m_ownerName, &m_reserved};
    std::size_t line = 0;
    std::size_t start = 0;
    while (line < std::size(fields)) {
        const std::size_t end = text.find('\n', start);
        *fields[line] = trim(std::string_view(text).substr(
            start, end == std::string::npos ? std::string::npos : end - start));
        ++line;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (m_flag != "0") {
        m_mac.clear();
        m_host.clear();
        m_login.clear();
        m_ownerName.clear();
        m_reserved.clear();
    }
}

std::string CFileServerProperty::getText() const {
    std::string text;
    for (const std::string* field : {&m_flag, &m_mac, &m_host, &m_login, &m_ownerName}) {
        text.append(*field);
        text.push_back('\n');
    }
    text.append(m_reserved);
    return text;
}

IFaxConnectConfig* CFileServerProperty::getConnectConfig() const {
    if (m_account)
        return m_account;
    if (!m_accounts || (m_mac.empty() && m_host.empty()))
        return nullptr;
    const int count = m_accounts->count();
    for (int i = 0; i < count; ++i) {
        IFaxConnectConfig* account = m_accounts->item(i);
        if (!account)
            continue;
        const bool same =
            m_mac.empty() ? account->getHostName() == m_host : account->getServerMac() == m_mac;
        if (same && account->getLogin() == m_login)
            return account;
    }
    return nullptr;
}
