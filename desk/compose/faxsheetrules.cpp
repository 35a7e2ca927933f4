/*
 * Holds the rules behind the sheets' fields, apart from any widget: which buttons and fields a
 * mask allows, how typed text becomes a destination or a number, and how stored values become
 * choices. The readers fill a FieldRead with either a value or a refusal text. The integer limits
 * come from one table, which readInteger applies through the entry it is given.
 */
#include "desk/compose/faxsheetrules.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ifaxconnectconfig.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace faxsheet {

std::vector<unsigned> shownJobButtons(unsigned mask) {
    std::vector<unsigned> shown;
    // One shared bit is enough to show a button, and the order is that of kJobButtons. A mask of 0
    // shows none.
    for (const JobButton& button : kJobButtons)
        if (mask & button.action)
            shown.push_back(button.id);
    return shown;
}

bool jobFieldsEditable(unsigned mask) {
    // Either bit will do: 0x1, 0x8 and 0x9 allow editing, 0x6 does not.
    return (mask & (0x8 | 0x1)) != 0;
}

bool readDestination(const std::string& numberText, const std::string& receiverText,
                     const IFaxSendFileData::DEST_DATA& kept, IFaxSendFileData::DEST_DATA& out) {
    const std::string number = fax::text::trim(numberText);
    if (number.empty())
        return false;
    // Fields not typed here survive from kept. A blank number returned earlier, leaving out
    // untouched.
    out = kept;
    const std::size_t at = number.find('@');
    // "123@45" gives number 123 and subaddress 45. With nothing before the sign, as in "@45", the
    // whole text stays the number.
    if (at != std::string::npos && at > 0) {
        out.number = number.substr(0, at);
        out.subaddress = number.substr(at + 1);
    } else {
        out.number = number;
        out.subaddress.clear();
    }
    const std::string receiver = fax::text::trim(receiverText);
    // A blank receiver is filled with the number, without its subaddress.
    out.receiver = receiver.empty() ? out.number : receiver;
    return true;
}

std::string destinationNumberText(const IFaxSendFileData::DEST_DATA& dest) {
    return dest.subaddress.empty() ? dest.number : dest.number + "@" + dest.subaddress;
}

ProtectionBoxes protectionBoxes(const std::string& protection) {
    // Positions past the end count as unset, so a short or empty text clears boxes. "-rw-r----"
    // sets adminRead, adminDelete and recipientRead only.
    auto at = [&](std::size_t i, char c) { return i < protection.size() && protection[i] == c; };
    ProtectionBoxes boxes;
    boxes.adminRead = at(1, 'r');
    boxes.adminDelete = at(2, 'w');
    boxes.recipientRead = at(4, 'r');
    boxes.recipientDelete = at(5, 'w');
    boxes.othersRead = at(7, 'r');
    boxes.othersDelete = at(8, 'w');
    return boxes;
}

int LineChoices::selectionFor(const std::string& modem) const {
    // An unknown modem selects entry 0; among equal values the last one wins.
    int selected = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == modem)
            selected = static_cast<int>(i);
    return selected;
}

LineChoices lineChoices(IFaxConnectConfig* account) {
    // Single send lines first; one line alone offers the groups, else groups and lines.
    constexpr int kSingleLines = 15, kGroups = 256, kGroupsAndLines = 1807;
    LineChoices lines;
    if (!account) {
        lines.names = {"any"};
        lines.values = {"any"};
        return lines;
    }
    // This first call serves only to count the single lines. Its entries are cleared before the
    // second call fills the lists that are returned.
    account->getLineChoices(kSingleLines, lines.names, lines.values);
    const bool single = lines.values.size() == 1;
    lines.names.clear();
    lines.values.clear();
    account->getLineChoices(single ? kGroups : kGroupsAndLines, lines.names, lines.values);
    return lines;
}

bool priorityEditable(IFaxConnectConfig* account, bool fieldsEditable, const std::string& owner) {
    return account && fieldsEditable &&
           account->hasRightOn(IFaxConnectConfig::RIGHT_SEND_PRIORITY, owner);
}

const std::vector<IntegerField>& integerFields() {
    // The inbox archive count starts at 500, the library's default, which the page must take.
    static const std::vector<IntegerField> fields = {
        {"MaxRecvNums", 5263, 50, true, 1, 300},
        {"SENDTIMESPACE", 5567, 10, true, 1, 120},
        {"MaxDial", 5264, 2, true, 0, 10},
        {"MaxTries", 5267, 3, true, 0, 10},
        {"KillTime", 5253, 5, true, 1, 24},
        {"MoveToSubFolderFileCount", 5675, 500, true, 500, 5000},
        {"CycleAwokeMinute", 5252, 0, false, 0, 0},
    };
    return fields;
}

const IntegerField* integerField(const char* key) {
    for (const IntegerField& field : integerFields())
        if (std::strcmp(field.key, key) == 0)
            return &field;
    return nullptr;
}

FieldRead readInteger(const std::string& text, const IntegerField& field) {
    const std::string trimmed = fax::text::trim(text);
    std::optional<long> value;
    if (!trimmed.empty()) {
        // strtol reports overflow only through errno and never clears it. The end test refuses
        // "5x", and the explicit limits matter where long has 64 bits.
        errno = 0;
        char* end = nullptr;
        const long parsed = std::strtol(trimmed.c_str(), &end, 10);
        if (errno == 0 && end && *end == '\0' && parsed >= INT32_MIN && parsed <= INT32_MAX)
            value = parsed;
    }
    FieldRead read;
    // A ranged field answers blank or unreadable text with its limits as well: for MaxTries both
    // "" and "12" are refused with 0 and 10. The plain message below is left to fields without a
    // range.
    if (field.ranged && (!value || *value < field.low || *value > field.high)) {
        read.refusal =
            fax::platform::formatString(fax::strid::INTEGER_OUT_OF_RANGE,
                                        {std::to_string(field.low), std::to_string(field.high)});
        return read;
    }
    if (!value) {
        read.refusal = fax::platform::loadString(fax::strid::INTEGER_EXPECTED);
        return read;
    }
    read.value = static_cast<double>(*value);
    return read;
}

FieldRead readReal(const std::string& text) {
    const std::string trimmed = fax::text::trim(text);
    FieldRead read;
    if (!trimmed.empty()) {
        errno = 0;
        char* end = nullptr;
        const double parsed = std::strtod(trimmed.c_str(), &end);
        // strtod also accepts "inf" and "nan" without an error, so finiteness is tested
        // separately.
        if (errno == 0 && end && *end == '\0' && std::isfinite(parsed)) {
            read.value = parsed;
            return read;
        }
    }
    read.refusal = fax::platform::loadString(fax::strid::NUMBER_EXPECTED);
    return read;
}

int archiveTimeFor(double interval, bool archiveOn) {
    if (!archiveOn)
        return 0;
    // The fraction is dropped towards zero: 2.9 gives 2 and -2.9 gives -2. The limits are applied
    // before the cast, because converting a double outside the range of int is undefined.
    const double whole = std::trunc(interval);
    if (whole >= 2147483647.0)
        return 2147483647;
    if (whole <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(whole);
}

std::string folderWithSlash(const std::string& folder) {
    // An empty folder stays empty; a slash added to it would name the root.
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + "/";
}

}  // namespace faxsheet
