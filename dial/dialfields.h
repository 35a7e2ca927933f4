#pragma once
// Record fields of the book file: packed times, field texts, the group and entry field readers
// and the record writer. Internal to FaxDial.

#include "dial/faxdialphysics.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fax::dial {

constexpr std::uint16_t FIELD_END = 0xFFFF;
constexpr std::size_t FIELD_HEADER_SIZE = 6;  // type u16, size u32

CFaxDialPhysics::TIME_DATA MakeTime(unsigned year, unsigned month, unsigned day, unsigned hour,
                                    unsigned minute, unsigned second);
void PackTime(const CFaxDialPhysics::TIME_DATA& time, unsigned char* out);
CFaxDialPhysics::TIME_DATA UnpackTime(const unsigned char* in);

// Bytes of the text as the file stores it (one to three bytes per UTF-16 unit), without the
// terminating zero.
std::size_t FileTextSize(const std::string& text);
// Writes those bytes; returns the position behind them.
unsigned char* WriteFileText(const std::string& text, unsigned char* out);
// Reads a stored text: up to the first zero byte or the end of the field. A text holding a
// byte of 0xF0 or above gives an empty text; decoding stops at a broken sequence.
std::string ReadFileText(const unsigned char* data, std::size_t size);

}  // namespace fax::dial

// Reading and writing of whole records; a friend of the store.
class CFaxDialRecords {
public:
    enum class Numbering { Current, Older };
    enum class Read { Unknown, Known, Invalid };

    static void ResetGroup(CFaxDialPhysics::GROUP_DATA& group);
    static void ResetEntry(CFaxDialPhysics::ENTRY_DATA& entry);
    // Frees the template's texts, overwriting the protected text first.
    static void ClearEntry(CFaxDialPhysics::ENTRY_DATA& entry);

    // Known: the field was taken (at the end field the record went to the store); Unknown:
    // skipped; Invalid: the data is shorter than its type needs or a member list does not fit.
    static Read ReadGroupField(std::uint16_t type, const unsigned char* data, std::uint32_t size,
                               CFaxDialPhysics::GROUP_DATA& group, CFaxDialPhysics& store);
    static Read ReadEntryField(Numbering numbering, std::uint16_t type, const unsigned char* data,
                               std::uint32_t size, CFaxDialPhysics::ENTRY_DATA& entry,
                               CFaxDialPhysics& store);

    // Size of the record's fields in the file, end field included.
    static std::size_t GroupSize(const CFaxDialPhysics::GROUP_DATA& group);
    static std::size_t EntrySize(CFaxDialPhysics& store, const CFaxDialPhysics::ENTRY_DATA& entry);
    // Writes the record; returns the position behind it.
    static unsigned char* WriteGroup(const CFaxDialPhysics::GROUP_DATA& group, unsigned char* out);
    static unsigned char* WriteEntry(CFaxDialPhysics& store,
                                     const CFaxDialPhysics::ENTRY_DATA& entry, unsigned char* out);
};
