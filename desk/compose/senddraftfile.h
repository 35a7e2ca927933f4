#pragma once
// The send draft file (".dox"): one INI section "Draft" whose values are in GBK. Destinations
// are joined by "|", their eight fields by "$"; attachments by "|". Plain C++ without Qt; any
// thread.

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "ifaxsendfiledata.h"

namespace fax::dox {

inline constexpr const char* kSection = "Draft";
inline constexpr char kItemSeparator = '|';
inline constexpr char kFieldSeparator = '$';
// A draft file's path must be shorter than this.
inline constexpr std::size_t kMaxPath = 255;

struct SendDraft {
    std::vector<IFaxSendFileData::DEST_DATA> destinations;
    std::vector<std::string> attachments;  // paths as written
    std::string comments;
    bool isFlow = false;
    bool isStamped = false;
    std::string stampedFile;  // only with isStamped
    // The forwarding keys, only with isFlow.
    std::string flowReceiverUid = "0";
    std::string flowReceiverLogin = "0";
    std::string flowReceiverGecos;
    std::string flowTagline;
    int flowJobinfo = 0;
};

// "Dest": each destination as company, external form, location, number, password, receiver,
// subaddress and voice number joined by "$"; destinations joined by "|".
std::string destinationsText(const std::vector<IFaxSendFileData::DEST_DATA>& destinations);
// The destinations of a "Dest" value: each piece of exactly eight fields; others are skipped.
std::vector<IFaxSendFileData::DEST_DATA> readDestinations(std::string_view text);
// The text split at every separator, each piece trimmed of blanks; an empty text gives none.
std::vector<std::string> splitItems(std::string_view text, char separator);

// The file at path in one safe save, keys in the format's order. False with the last error set
// when the path is too long or the file cannot be written; an old file then stays whole.
bool saveFile(const std::string& path, const SendDraft& draft);
// What the file holds; missing keys read as their defaults, a value as at most 254 bytes.
SendDraft loadFile(const std::string& path);

// The draft's file name at local time `now`: "%Y%m%d%H%M%S.dox" without remarks, else
// "%m%d%H%M%S_" and the first 8 bytes (in GBK, on a whole character) of the remarks, whose
// path separators, ".." and characters not allowed in names became "_".
std::string fileName(const std::string& remarks, std::time_t now);

}  // namespace fax::dox
