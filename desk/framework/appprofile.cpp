/*
 * Keeps profile values in the registry, with byte arrays turned into base64 text so that they go
 * through the same string functions. Nothing is cached here: each call asks the registry again.
 */
#include "desk/framework/appprofile.h"

#include "platform/registry.h"

namespace {

std::string sectionKey(const std::string& section) {
    // The section is joined as it stands, so one that holds a backslash gives a longer path.
    return std::string(CAppProfile::kKey) + "\\" + section;
}

}  // namespace

std::string CAppProfile::getString(const std::string& section, const std::string& entry,
                                   const std::string& fallback) {
    const std::optional<std::string> value = fax::platform::registry().getString(
        fax::platform::RegRoot::CurrentUser, sectionKey(section), entry);
    return value ? *value : fallback;
}

bool CAppProfile::writeString(const std::string& section, const std::string& entry,
                              const std::string& value) {
    return fax::platform::registry().setString(fax::platform::RegRoot::CurrentUser,
                                               sectionKey(section), entry, value);
}

QByteArray CAppProfile::getBytes(const std::string& section, const std::string& entry) {
    // Strict decoding rejects the whole value at the first bad character, so a damaged layout
    // comes back empty instead of partly decoded.
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(getString(section, entry, "")),
                                       QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

bool CAppProfile::writeBytes(const std::string& section, const std::string& entry,
                             const QByteArray& bytes) {
    // Base64 is plain ASCII, so zero bytes and bytes that are not valid text survive being stored
    // as a string.
    return writeString(section, entry, bytes.toBase64().toStdString());
}
