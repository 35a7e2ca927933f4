/*
 * Converts a SendDraft to the text of a draft file and back, and makes up the file's name.
 * saveFile flattens the lists into joined strings and writes them as INI entries; loadFile reads
 * the same keys and takes the strings apart through splitItems and readDestinations. Both sides
 * have to agree on key names, separators, field order and the GBK charset, so a change to one
 * needs the same change to the other. A failed save leaves its reason in FaxErrorHelper, while
 * loadFile returns a draft in any case and reports no error itself.
 */
#include "desk/compose/senddraftfile.h"

#include <cstring>

#include "common/faxerrorhelper.h"
#include "platform/profileini.h"
#include "platform/text.h"
#include "platform/textcodec.h"

namespace fax::dox {

namespace {

// Counted in GBK bytes, so it holds eight ASCII characters or four two-byte ones.
constexpr std::size_t kNameRemarkBytes = 8;

std::string localTime(const char* format, std::time_t now) {
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    // strftime returns the length written, which sets the string's size; it would be 0, and the
    // string empty, if the result did not fit. The longest format used here gives 14 characters.
    return std::string(text, std::strftime(text, sizeof text, format, &parts));
}

// Characters a file name may not hold, here or on the systems drafts are copied to.
bool forbiddenInName(unsigned char c) {
    // The range test comes first and also catches a zero byte, which strchr would otherwise match
    // at the end of its list.
    return c < 0x20 || c == 0x7f || std::strchr("\\/:*?\"<>|", c) != nullptr;
}

}  // namespace

std::string destinationsText(const std::vector<IFaxSendFileData::DEST_DATA>& destinations) {
    std::string text;
    for (const IFaxSendFileData::DEST_DATA& d : destinations) {
        // A destination adds its seven "$" even when all its fields are empty, so the text is
        // empty only before the first one.
        if (!text.empty())
            text += kItemSeparator;
        for (const std::string* field : {&d.company, &d.external, &d.location, &d.number,
                                         &d.password, &d.receiver, &d.subaddress, &d.voice}) {
            // Compares addresses, not contents: it asks whether this is the first field, whatever
            // the company holds.
            if (field != &d.company)
                text += kFieldSeparator;
            text += *field;
        }
    }
    return text;
}

std::vector<std::string> splitItems(std::string_view text, char separator) {
    std::vector<std::string> items;
    if (text.empty())
        return items;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // Without a further separator, end is npos and the count reaches past the end; substr then
        // takes the rest. Empty pieces are kept, so "a||b" gives "a", "" and "b", and fields keep
        // their positions.
        items.push_back(fax::text::trim(text.substr(start, end - start)));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return items;
}

std::vector<IFaxSendFileData::DEST_DATA> readDestinations(std::string_view text) {
    std::vector<IFaxSendFileData::DEST_DATA> destinations;
    for (const std::string& piece : splitItems(text, kItemSeparator)) {
        const std::vector<std::string> f = splitItems(piece, kFieldSeparator);
        // The indexing below relies on exactly eight pieces. "$$$$$$$" passes as eight empty
        // fields.
        if (f.size() != 8)
            continue;
        IFaxSendFileData::DEST_DATA d;
        // The indexes follow the order in which destinationsText lists the fields.
        d.company = f[0];
        d.external = f[1];
        d.location = f[2];
        d.number = f[3];
        d.password = f[4];
        d.receiver = f[5];
        d.subaddress = f[6];
        d.voice = f[7];
        destinations.push_back(d);
    }
    return destinations;
}

bool saveFile(const std::string& path, const SendDraft& draft) {
    // Checked before anything is written; the size is in bytes, so 254 passes and 255 is refused.
    if (path.size() >= kMaxPath) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                     path + ": " + std::strerror(ENAMETOOLONG), "");
        return false;
    }
    std::string attachments;
    for (const std::string& a : draft.attachments)
        attachments += (attachments.empty() ? "" : "|") + a;
    const auto flag = [](bool on) { return std::string(on ? "True" : "False"); };
    std::vector<ProfileEntry> entries = {
        {kSection, "Dest", destinationsText(draft.destinations)},
        {kSection, "Attachments", attachments},
        {kSection, "Comments", draft.comments},
        {kSection, "IsFlow", flag(draft.isFlow)},
        {kSection, "IsStamped", flag(draft.isStamped)},
    };
    // The optional keys are written under the same flags that loadFile tests before reading them.
    if (draft.isStamped)
        entries.push_back({kSection, "StampedFile", draft.stampedFile});
    if (draft.isFlow) {
        entries.push_back({kSection, "FlowReceiveruid", draft.flowReceiverUid});
        entries.push_back({kSection, "FlowReceiverlogin", draft.flowReceiverLogin});
        entries.push_back({kSection, "FlowReceivergecos", draft.flowReceiverGecos});
        entries.push_back({kSection, "FlowTagline", draft.flowTagline});
        entries.push_back({kSection, "FlowJobinfo", std::to_string(draft.flowJobinfo)});
    }
    // A value in quotes keeps them: the reader takes one pair off.
    for (ProfileEntry& entry : entries)
        if (entry.value.size() >= 2 && entry.value.front() == '"' && entry.value.back() == '"')
            entry.value = '"' + entry.value + '"';
    const CProfileIniWriter writer(path, ProfileCharset::Gbk);
    if (!writer.writeEntries(entries, ProfileWrite::Fresh)) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM,
                                     path + ": " + std::strerror(writer.lastError()), "");
        return false;
    }
    return true;
}

SendDraft loadFile(const std::string& path) {
    const CProfileIniReader ini(path, ProfileCharset::Gbk);
    SendDraft draft;
    draft.destinations = readDestinations(ini.readString(kSection, "Dest", ""));
    draft.comments = ini.readString(kSection, "Comments", "");
    draft.attachments = splitItems(ini.readString(kSection, "Attachments", ""), kItemSeparator);
    draft.isFlow = ini.readBool(kSection, "IsFlow", false);
    // With the flag off, the forwarding members keep the defaults of SendDraft, such as "0" for
    // the uid.
    if (draft.isFlow) {
        draft.flowReceiverUid = ini.readString(kSection, "FlowReceiveruid", "0");
        draft.flowReceiverLogin = ini.readString(kSection, "FlowReceiverlogin", "0");
        draft.flowReceiverGecos = ini.readString(kSection, "FlowReceivergecos", "");
        draft.flowTagline = ini.readString(kSection, "FlowTagline", "");
        draft.flowJobinfo = ini.readInt(kSection, "FlowJobinfo", 0);
    }
    draft.isStamped = ini.readBool(kSection, "IsStamped", false);
    if (draft.isStamped)
        draft.stampedFile = ini.readString(kSection, "StampedFile", "");
    return draft;
}

std::string fileName(const std::string& remarks, std::time_t now) {
    if (remarks.empty())
        return localTime("%Y%m%d%H%M%S", now) + ".dox";
    using fax::platform::CodePage;
    // A character GBK lacks turns into "?" there: clean what the name will hold.
    const std::string held = fax::platform::codePageToUtf8(
        fax::platform::utf8ToCodePage(remarks, CodePage::Gbk), CodePage::Gbk);
    std::string clean;
    // Works on UTF-8 bytes, where every byte of a multi-byte character is 0x80 or above and so
    // never matches. In GBK a second byte can equal "\" or "|", and replacing it would break the
    // character.
    for (const char c : held)
        clean += forbiddenInName(static_cast<unsigned char>(c)) ? '_' : c;
    clean = fax::text::replaceAll(clean, "..", "_");
    // Cut only after the cleaning, since replacing ".." shortens the text: "a/b..cdefgh" becomes
    // "a_b_cdefgh" and is cut to "a_b_cdef".
    const std::string gbk = fax::platform::utf8ToCodePage(clean, CodePage::Gbk);
    const std::string cut =
        fax::platform::codePageToUtf8(fax::platform::cutGbk(gbk, kNameRemarkBytes), CodePage::Gbk);
    return localTime("%m%d%H%M%S", now) + "_" + cut + ".dox";
}

}  // namespace fax::dox
