#pragma once
// The settings of one fax or IP port of an appliance before server version 010401, kept in the
// local copy of the port's "config.tty*" file: one text per key of the older port key list. The
// port's type (from ModemName) decides which keys its file carries.

#include <array>
#include <string>
#include <string_view>

#include "host/config/keyvalues.h"
#include "host/config/olderkeys.h"
#include "ifaxconnectconfig.h"
#include "ifaxhost.h"

class CPortConfigData : public IFaxHost::PORT_PARAM {
public:
    // The account is borrowed (null: no version gate passes).
    explicit CPortConfigData(IFaxConnectConfig* config);

#define FAX_PORT_OP(operation, access, key)                                \
    FAX_OLDER_DEFINE_##access(operation, fax::hostparams::port::key, #key, \
                              fax::config::older::portIndex)
#define FAX_PORT_SPECIAL(result, operation, parameters, qualifier) \
    result operation parameters qualifier override;
#include "ifaxhostparams.h"

    // Reads directory + file name: every key gets its default, then the key lines of the file
    // (the last line of a key wins). False when the file cannot be read.
    bool load(const std::string& directory, const std::string& fileName, bool utf8);
    // Rewrites the local copy: key lines of the port's type whose value differs are replaced,
    // keys of its type missing from it appended, every other line kept as it stands. Raises
    // `changed` (and `restart` for a key that needs it) when a line was replaced or added. False,
    // with the file named in the last error, when the copy cannot be read.
    [[nodiscard]] bool save(bool utf8, bool& changed, bool& restart);
    const std::string& getFileName() const {
        return m_fileName;
    }
    std::string getPath() const {
        return m_directory + m_fileName;
    }

    std::string getText(std::string_view key) const;
    void setText(std::string_view key, const std::string& value);

    // Every changed value stands on its own line and, where quoted, holds no double quote;
    // false with the key named in the last error.
    bool checkValues() const;

private:
    template <class Kind>
    typename Kind::Get readKey(int index, std::string_view) const {
        return fax::config::readValue<Kind>(index < 0 ? std::string() : m_texts[index]);
    }
    template <class Kind>
    void writeKey(int index, typename Kind::Set value) {
        if (index >= 0)
            fax::config::writeValue<Kind>(m_texts[index], value);
    }
    const std::string& text(std::string_view key) const;
    std::string& text(std::string_view key);

    std::array<std::string, fax::config::older::kPortCount> m_texts;
    // Each key's text as the file gave it (its default when the file has none).
    std::array<std::string, fax::config::older::kPortCount> m_stored;
    std::string m_fileName;
    std::string m_directory;
    IFaxConnectConfig* m_config;
};
