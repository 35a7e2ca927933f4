#pragma once
// Rules of the send sheet's recipients page: a typed or completed recipient made into a
// destination and its completion entry, an address-book contact made into one, the sending
// account chosen by the client's send rules, and the send time of the two radio buttons.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "ifaxsendfiledata.h"

class IFaxRuleConfigVector;

// What the user typed: receiver (or a completion entry "R<N>" / "R<N,,,E>"), number, extension.
struct TypedRecipient {
    std::string receiver;
    std::string number;
    std::string extension;
};

struct RecipientEntry {
    IFaxSendFileData::DEST_DATA dest;
    // The completion entry to remember; empty when there is none to remember.
    std::string completion;
};

// The destination of the typed texts, with `separator` between number and extension in a
// completion entry; nothing when there is no number and no completion entry.
std::optional<RecipientEntry> typedRecipient(const TypedRecipient& typed,
                                             const std::string& separator);

// A contact of the address book as a destination; nothing when its fax number is empty. A "#"
// or "@" after the first character splits number and subaddress.
std::optional<IFaxSendFileData::DEST_DATA> contactRecipient(const std::string& name,
                                                            const std::string& fax);

// The account entry the client's send rules pick for the numbers: the first send rule whose
// first condition's value occurs in a number and that has a send-server action naming an entry
// of `accounts`. -1 when none does.
int accountByRules(const std::vector<std::string>& numbers, IFaxRuleConfigVector* rules,
                   const std::vector<std::string>& accounts);

// The job's send time: 0 (now) unless `atTime`, else the local wall-clock time of `date` and
// `clock` (daylight saving as it is on that day), or 0 when that is earlier than `now`.
std::int64_t sendTimeFor(bool atTime, const std::tm& date, const std::tm& clock, std::time_t now);
