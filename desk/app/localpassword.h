#pragma once
// The local access password's stored entry: "pbkdf2-sha256$ROUNDS$SALT$DIGEST" (salt and digest
// in lower-case hex). An entry of any other form is an older one that holds the password itself;
// it still matches and is replaced by the digest form at the next change.

#include <string>

// A new entry for the password (blanks around it trimmed), with a fresh random salt; empty when
// the digest cannot be made.
std::string makeLocalPasswordEntry(const std::string& password);
// Whether the typed password (blanks trimmed) matches the stored entry (blanks trimmed; an empty
// entry, no password set, matches only an empty text).
bool localPasswordMatches(const std::string& typed, const std::string& entry);
// Whether the entry is in the digest form.
bool isLocalPasswordDigest(const std::string& entry);
