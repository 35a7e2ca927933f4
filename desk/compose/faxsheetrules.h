#pragma once
// The decisions of the fax property sheets and the preferences sheet, without windows: which
// job buttons show, how the destination fields are read back, the protection boxes of a
// received fax, the line list of a job, and the checked fields of the preferences.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ifaxsendfiledata.h"

class IFaxConnectConfig;

namespace faxsheet {

// One job-control button and the file action it sends, in the order the buttons stack.
struct JobButton {
    unsigned id;
    unsigned action;
};
inline constexpr JobButton kJobButtons[] = {
    {5018, 0x80},  // refresh
    {5021, 0x4},   // suspend
    {5020, 0x8},   // resubmit
    {5019, 0x1},   // save and submit
    {5016, 0x10},  // interrupt
    {5017, 0x2},   // cancel
};
// The buttons the record's action mask shows, top to bottom.
std::vector<unsigned> shownJobButtons(unsigned mask);
// The destination and advanced fields can be edited: the mask offers save or resubmit.
bool jobFieldsEditable(unsigned mask);

// The job state in which the sheet's edits are written into the job.
inline constexpr int kEditableState = 1;

// The destination as the job-information page reads it back. False when the number is blank.
// "number@sub" splits at the first "@" after the first character; a blank receiver is the
// number; the other fields are kept from `kept`.
bool readDestination(const std::string& numberText, const std::string& receiverText,
                     const IFaxSendFileData::DEST_DATA& kept, IFaxSendFileData::DEST_DATA& out);
// The number field's text: the number, and "@subaddress" when there is one.
std::string destinationNumberText(const IFaxSendFileData::DEST_DATA& dest);

// The six boxes of a received fax's protection text ("-rw-r-----"): readable and deletable for
// the administrator, the recipient and the others. Missing positions are unchecked.
struct ProtectionBoxes {
    bool adminRead = false, adminDelete = false;
    bool recipientRead = false, recipientDelete = false;
    bool othersRead = false, othersDelete = false;
    bool operator==(const ProtectionBoxes&) const = default;
};
ProtectionBoxes protectionBoxes(const std::string& protection);

// The lines a job may go out on: display names and line values. Without an account the one
// entry "any".
struct LineChoices {
    std::vector<std::string> names;
    std::vector<std::string> values;
    // The entry of the job's line: the last one whose value is `modem`, else the first.
    int selectionFor(const std::string& modem) const;
    // A list of one entry or none offers no choice.
    bool choosable() const { return values.size() > 1; }
};
LineChoices lineChoices(IFaxConnectConfig* account);

// The priority can be changed: an account, editable fields and the priority right over the
// job's owner.
bool priorityEditable(IFaxConnectConfig* account, bool fieldsEditable, const std::string& owner);

// The kill time stored for a send time and a give-up time (local times, in seconds since 1970):
// the difference, negative when the give-up time lies before the send time.
inline std::int64_t killSeconds(std::int64_t sendTime, std::int64_t giveUpTime) {
    return giveUpTime - sendTime;
}

// ---- preferences

// An integer field of the preferences with its check. A field without a range takes any
// integer.
struct IntegerField {
    const char* key;  // the option key
    unsigned control;
    int defaultValue;
    bool ranged;
    int low, high;
};
// The checked integer fields of the send and run-mode pages.
const std::vector<IntegerField>& integerFields();
const IntegerField* integerField(const char* key);

// The outcome of reading a field: the value, or the text that refuses it.
struct FieldRead {
    std::optional<double> value;
    std::string refusal;
};
// An integer in the field's range; the refusal names the range (or asks for an integer).
FieldRead readInteger(const std::string& text, const IntegerField& field);
// A real number, without range (the check interval).
FieldRead readReal(const std::string& text);
// The archive time stored for the check interval: its whole minutes while the archive check is
// on, else 0.
int archiveTimeFor(double interval, bool archiveOn);
// A chosen folder ends with "/".
std::string folderWithSlash(const std::string& folder);

}  // namespace faxsheet
