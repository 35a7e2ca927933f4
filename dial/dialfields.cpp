/*
 * Converts address-book groups and entries between their records in memory and the typed fields of
 * the file, each a 2-byte type, a 4-byte size and the data. Reading goes field by field into one
 * record that the caller keeps; the end field hands it to the store and resets it for the next, so
 * fields absent from the file keep their defaults. Writing takes two steps: GroupSize or EntrySize
 * gives the byte count, then WriteGroup or WriteEntry fills a buffer of that size without checking
 * bounds. The size and write methods must therefore change together.
 */
#include "dial/dialfields.h"

#include "dial/dialcrypto.h"
#include "platform/littleendian.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

using Group = CFaxDialPhysics::GROUP_DATA;
using Entry = CFaxDialPhysics::ENTRY_DATA;
using Time = CFaxDialPhysics::TIME_DATA;

namespace fax::dial {

// Narrows the parts without checking them against the calendar, so values unpacked from a file are
// kept as they come.
Time MakeTime(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
              unsigned second) {
    Time t;
    t.year = static_cast<std::uint16_t>(year);
    t.month = static_cast<std::uint8_t>(month);
    t.day = static_cast<std::uint8_t>(day);
    t.hour = static_cast<std::uint8_t>(hour);
    t.minute = static_cast<std::uint8_t>(minute);
    t.second = static_cast<std::uint8_t>(second);
    return t;
}

// Packs 38 bits into 5 bytes, highest first: year 12, month 4, day 5, hour 5, minute 6, second 6,
// with the top two bits of the first byte zero. 2004-01-01 00:00:00 becomes 1F 50 42 00 00: 2004
// is 31 * 64 + 20, so 31 fills the first byte and 20 << 2 the second. Years above 4095 lose their
// high bits.
void PackTime(const Time& t, unsigned char* out) {
    const unsigned year = t.year, month = t.month, day = t.day;
    const unsigned hour = t.hour, minute = t.minute, second = t.second;
    out[0] = static_cast<unsigned char>((year >> 6) & 63);
    out[1] = static_cast<unsigned char>(((year & 63) << 2) | ((month >> 2) & 3));
    out[2] = static_cast<unsigned char>(((month & 3) << 6) | ((day & 31) << 1) | ((hour >> 4) & 1));
    out[3] = static_cast<unsigned char>(((hour & 15) << 4) | ((minute >> 2) & 15));
    out[4] = static_cast<unsigned char>(((minute & 3) << 6) | (second & 63));
}

// Joins the parts that PackTime split over two bytes: the month, for one, takes its upper two bits
// from b[1] and its lower two from b[2]. Reads exactly 5 bytes, so callers check the size first.
Time UnpackTime(const unsigned char* b) {
    return MakeTime(b[0] * 64u + (b[1] >> 2), (b[1] & 3u) * 4 + (b[2] >> 6), (b[2] >> 1) & 31u,
                    (b[2] & 1u) * 16 + (b[3] >> 4), (b[3] & 15u) * 4 + (b[4] >> 6), b[4] & 63u);
}

namespace {

bool IsCont(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of a well-formed UTF-8 sequence at p (at most `left` bytes), 0 when ill-formed.
std::size_t Utf8Sequence(const unsigned char* p, std::size_t left, std::uint32_t* cp) {
    const unsigned char b = p[0];
    // Lead bytes C0 and C1 are left out because they could only encode characters that fit in one
    // byte.
    if (b >= 0xC2 && b <= 0xDF && left >= 2 && IsCont(p[1])) {
        *cp = ((b & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF && left >= 3 && IsCont(p[1]) && IsCont(p[2])) {
        // After E0 a second byte below A0 would be an overlong form; after ED one from A0 up would
        // be a surrogate, which UTF-8 does not allow.
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] >= 0xA0))
            return 0;
        *cp = ((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4 && left >= 4 && IsCont(p[1]) && IsCont(p[2]) && IsCont(p[3])) {
        // The same for four bytes: F0 with less than 90 is overlong, and F4 with 90 or more lies
        // beyond U+10FFFF.
        if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] >= 0x90))
            return 0;
        *cp = ((b & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        return 4;
    }
    return 0;
}

// Writes a 16-bit unit in the three-byte pattern without refusing surrogates, which is what
// EncodeText needs it for.
unsigned char* PutUnit3(std::uint32_t u, unsigned char* out) {
    *out++ = static_cast<unsigned char>(0xE0 | (u >> 12));
    *out++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    return out;
}

// Walks the text once; writes when out is not null. Characters beyond the 16-bit range are
// stored as two three-byte surrogate units; bytes that are not UTF-8 become '?'.
template <bool kWrite>
std::size_t EncodeText(const std::string& text, unsigned char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t size = 0;
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            if constexpr (kWrite)
                out[size] = p[i];
            ++size;
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        const std::size_t len = Utf8Sequence(p + i, n - i, &cp);
        if (len == 0) {
            // Only one byte is skipped, so decoding resumes at the next one, and a broken sequence
            // may give several '?'.
            if constexpr (kWrite)
                out[size] = '?';
            ++size;
            ++i;
        } else if (len < 4) {
            if constexpr (kWrite)
                std::memcpy(out + size, p + i, len);
            size += len;
            i += len;
        } else {
            if constexpr (kWrite) {
                const std::uint32_t v = cp - 0x10000;
                // The inner call writes the high surrogate first and returns the place for the low
                // one. U+1F600 gives v = F600, the units D83D and DE00, and the bytes ED A0 BD ED
                // B8 80.
                PutUnit3(0xDC00 | (v & 0x3FF), PutUnit3(0xD800 | (v >> 10), out + size));
            }
            size += 6;
            i += 4;
        }
    }
    return size;
}

}  // namespace

// Runs the same walk as WriteFileText without storing, so the two agree on the length; the closing
// zero is not counted.
std::size_t FileTextSize(const std::string& text) {
    return EncodeText<false>(text, nullptr);
}

unsigned char* WriteFileText(const std::string& text, unsigned char* out) {
    return out + EncodeText<true>(text, out);
}

// Reverses EncodeText: the text ends at the first zero byte or at size, and surrogate pairs become
// single characters again. Malformed input never fails the call; it shortens the result or puts
// '?' in it.
std::string ReadFileText(const unsigned char* data, std::size_t size) {
    const auto* zero = static_cast<const unsigned char*>(std::memchr(data, 0, size));
    const std::size_t limit = zero ? static_cast<std::size_t>(zero - data) : size;
    bool ascii = true;
    for (std::size_t i = 0; i < limit; ++i) {
        // EncodeText never produces a byte from F0 up, since four-byte characters are stored as
        // surrogates. One such byte before the end makes the whole text come back empty.
        if (data[i] >= 0xF0)
            return {};
        if (data[i] >= 0x80)
            ascii = false;
    }
    // Plain ASCII is the same in both forms and needs no decoding.
    if (ascii)
        return std::string(reinterpret_cast<const char*>(data), limit);

    std::string out;
    out.reserve(limit);
    std::uint32_t high = 0;  // pending high surrogate
    for (std::size_t i = 0; i < limit;) {
        const unsigned char b = data[i];
        std::uint32_t unit;
        if (b < 0x80) {
            unit = b;
            i += 1;
        } else if (b < 0xE0) {
            // A sequence cut off by the end or lacking a continuation byte ends the text; what was
            // decoded before it is kept.
            if (i + 1 >= limit || !IsCont(data[i + 1]))
                break;
            unit = ((b & 0x1Fu) << 6) | (data[i + 1] & 0x3Fu);
            i += 2;
        } else {
            if (i + 2 >= limit || !IsCont(data[i + 1]) || !IsCont(data[i + 2]))
                break;
            unit = ((b & 0x0Fu) << 12) | ((data[i + 1] & 0x3Fu) << 6) | (data[i + 2] & 0x3Fu);
            i += 3;
        }
        // A zero can still arrive in a longer form, such as C0 80, and ends the text like a plain
        // zero byte.
        if (unit == 0)
            break;
        if (high) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // Joins the pair: D83D and DE00 give 10000 + (3D << 10) + 200 = 1F600, in
                // hexadecimal.
                fax::text::appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                high = 0;
                continue;
            }
            // The pending high surrogate had no partner and becomes '?'; the current unit is then
            // handled below as usual and may itself be a new high surrogate.
            out += '?';
            high = 0;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF)
            high = unit;
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            out += '?';
        else
            fax::text::appendUtf8(out, unit);
    }
    // The text ended while a high surrogate was still waiting for its partner.
    if (high)
        out += '?';
    return out;
}

}  // namespace fax::dial

using namespace fax::dial;

namespace {

using EntryText = std::string Entry::*;

// Ties a field type to the entry's string member, so one line of code can read, measure or write
// any of the texts.
struct TextType {
    std::uint16_t type;
    EntryText member;
};

// Texts of the current numbering, by type. 12 (protected text) is handled on its own.
constexpr TextType kCurrentTexts[] = {
    {4, &Entry::name},         {5, &Entry::nickname},     {6, &Entry::fax},
    {7, &Entry::phone},        {8, &Entry::homePhone},    {9, &Entry::homeFax},
    {10, &Entry::title},       {11, &Entry::url},         {16, &Entry::mobile},
    {17, &Entry::email},       {18, &Entry::category},    {19, &Entry::binaryName},
    {21, &Entry::spareText12}, {22, &Entry::spareText11}, {23, &Entry::spareText10},
    {24, &Entry::spareText9},  {25, &Entry::spareText8},  {26, &Entry::spareText7},
    {27, &Entry::extraText1},  {28, &Entry::spareText5},  {29, &Entry::spareText4},
    {30, &Entry::spareText3},  {31, &Entry::spareText2},  {32, &Entry::spareText1},
    {33, &Entry::spareText6},  {34, &Entry::company},     {35, &Entry::spareText14},
    {36, &Entry::extraText2},  {37, &Entry::extraText3},  {38, &Entry::spareText13},
    {39, &Entry::address},     {40, &Entry::extraText4},  {41, &Entry::notes},
};

// Texts of the older numbering. The same number can mean another member here: 32 (0x20) is
// spareText12, but spareText1 in the current table. Types 0 to 3 are left to the switch in
// ReadEntryField.
constexpr TextType kOlderTexts[] = {
    {4, &Entry::name},
    {5, &Entry::nickname},
    {6, &Entry::fax},
    {7, &Entry::phone},
    {8, &Entry::homePhone},
    {9, &Entry::homeFax},
    {0x10, &Entry::mobile},
    {0x20, &Entry::spareText12},
    {0x30, &Entry::spareText11},
    {0x40, &Entry::spareText10},
    {0x50, &Entry::spareText9},
    {0x60, &Entry::spareText8},
    {0x70, &Entry::spareText7},
    {0x80, &Entry::extraText1},
    {0x90, &Entry::spareText5},
    {0x100, &Entry::spareText4},
    {0x200, &Entry::spareText3},
    {0x300, &Entry::spareText2},
    {0x400, &Entry::spareText1},
    {0x500, &Entry::spareText6},
    {0x600, &Entry::company},
    {0x700, &Entry::spareText14},
    {0x800, &Entry::extraText2},
    {0x900, &Entry::extraText3},
    {0x1000, &Entry::spareText13},
    {0x2000, &Entry::address},
    {0x3000, &Entry::extraText4},
    {0x4000, &Entry::email},
    {0x5000, &Entry::category},
    {0x6000, &Entry::notes},
};

// Plain search, as the older types are spread too widely (up to 0x6000) for an index array.
template <std::size_t N>
EntryText FindText(const TextType (&table)[N], std::uint16_t type) {
    for (const TextType& t : table) {
        if (t.type == type)
            return t.member;
    }
    return nullptr;
}

// Text member for a current type (0..41), null for the other types.
EntryText CurrentText(std::uint16_t type) {
    // Positions in kCurrentTexts by type, -1 for none (an index table: zero-filled member
    // pointers would not be null).
    static const auto kByType = [] {
        // One place for each type 0 to 41. A higher type added to kCurrentTexts needs a larger
        // array, because the fill loop below does not check the index.
        std::array<int, 42> byType;
        byType.fill(-1);
        for (std::size_t i = 0; i < std::size(kCurrentTexts); ++i)
            byType[kCurrentTexts[i].type] = static_cast<int>(i);
        return byType;
    }();
    if (type >= kByType.size() || kByType[type] < 0)
        return nullptr;
    return kCurrentTexts[kByType[type]].member;
}

// The Put helpers write at out and return the position just after, so calls can be nested: the
// innermost one writes first.
unsigned char* PutU16(std::uint16_t v, unsigned char* out) {
    fax::le::put16(out, v);
    return out + 2;
}

unsigned char* PutU32(std::uint32_t v, unsigned char* out) {
    fax::le::put32(out, v);
    return out + 4;
}

// Writes the 6-byte header alone; size counts only the data that the caller must put after it.
unsigned char* PutField(std::uint16_t type, std::uint32_t size, unsigned char* out) {
    return PutU32(size, PutU16(type, out));
}

unsigned char* PutU32Field(std::uint16_t type, std::uint32_t v, unsigned char* out) {
    return PutU32(v, PutField(type, 4, out));
}

unsigned char* PutTimeField(std::uint16_t type, const Time& t, unsigned char* out) {
    out = PutField(type, 5, out);
    PackTime(t, out);
    return out + 5;
}

// The stored size includes the closing zero: "Ann" has size 4 and takes 10 bytes with its header.
// TextFieldSize must count the same.
unsigned char* PutTextField(std::uint16_t type, const std::string& text, unsigned char* out) {
    const std::size_t size = FileTextSize(text);
    out = WriteFileText(text, PutField(type, static_cast<std::uint32_t>(size + 1), out));
    *out = 0;
    return out + 1;
}

std::size_t TextFieldSize(const std::string& text) {
    return FIELD_HEADER_SIZE + FileTextSize(text) + 1;
}

// Ids are counted up to the first 0, which marks the end of the list, so an id placed after a 0 is
// not written.
std::uint32_t MemberCount(const Entry& e) {
    std::uint32_t n = 0;
    while (n < CFaxDialPhysics::MAX_MEMBER_GROUPS && e.memberGroups[n] != 0)
        ++n;
    return n;
}

// Member list: u32 count, then the ids; capped at the record's places and bounded by the field.
bool ReadMembers(const unsigned char* data, std::uint32_t size, Entry& e) {
    if (size < 4)
        return false;
    const std::uint32_t n = fax::le::get32(data);
    // Dividing the room instead of multiplying n avoids overflow with a huge count. A field of 12
    // bytes has room for (12 - 4) / 4 = 2 ids, so a count of 3 is refused before the entry is
    // touched.
    if (n > (size - 4) / 4)
        return false;
    // Ids beyond the record's places are dropped and the field still counts as valid; the fill
    // clears ids left from an earlier list.
    const std::uint32_t kept = std::min<std::uint32_t>(n, CFaxDialPhysics::MAX_MEMBER_GROUPS);
    e.memberGroups.fill(0);
    for (std::uint32_t i = 0; i < kept; ++i)
        e.memberGroups[i] = fax::le::get32(data + 4 + 4 * i);
    return true;
}

const Time kStartTime = MakeTime(2004, 1, 1, 0, 0, 0);
// The year stays within the 12 bits of the packed form, so this date survives writing and reading
// unchanged.
const Time kNeverExpires = MakeTime(4092, 12, 28, 23, 59, 59);

}  // namespace

void CFaxDialRecords::ResetGroup(Group& g) {
    g = Group{};
    g.created = g.modified = g.accessed = kStartTime;
    g.expires = kNeverExpires;
}

void CFaxDialRecords::ClearEntry(Entry& e) {
    // The wipe must come before the assignment, because a std::string does not clear the memory it
    // gives up or reuses.
    WipeBytes(e.protectedText.data(), e.protectedText.size());
    e = Entry{};
}

void CFaxDialRecords::ResetEntry(Entry& e) {
    ClearEntry(e);
    e.created = e.modified = e.accessed = kStartTime;
    e.expires = kNeverExpires;
}

// Stores one field in g. Invalid means the data is too short for its type, and g is then
// unchanged; extra bytes are ignored. Unknown leaves it to the caller what to do with other types.
CFaxDialRecords::Read CFaxDialRecords::ReadGroupField(std::uint16_t type, const unsigned char* data,
                                                      std::uint32_t size, Group& g,
                                                      CFaxDialPhysics& store) {
    switch (type) {
        case 0:
            return Read::Known;
        case 1:
        case 7:
        case 9: {
            if (size < 4)
                return Read::Invalid;
            const std::uint32_t v = fax::le::get32(data);
            (type == 1 ? g.id : type == 7 ? g.image : g.flags) = v;
            return Read::Known;
        }
        case 2:
            g.name = ReadFileText(data, size);
            return Read::Known;
        case 4:
            g.text = ReadFileText(data, size);
            return Read::Known;
        case 3:
        case 5:
        case 6:
        case 10:
            if (size < 5)
                return Read::Invalid;
            (type == 3   ? g.created
             : type == 5 ? g.modified
             : type == 6 ? g.accessed
                         : g.expires) = UnpackTime(data);
            return Read::Known;
        case 8:
            if (size < 2)
                return Read::Invalid;
            g.level = fax::le::get16(data);
            return Read::Known;
        case FIELD_END:
            // The record goes to the store before the reset; without the reset, the next group
            // would inherit values for fields it does not have.
            store.InsertGroup(&g);
            ResetGroup(g);
            return Read::Known;
        default:
            return Read::Unknown;
    }
}

CFaxDialRecords::Read CFaxDialRecords::ReadEntryField(Numbering numbering, std::uint16_t type,
                                                      const unsigned char* data, std::uint32_t size,
                                                      Entry& e, CFaxDialPhysics& store) {
    // Tested before the numbering is looked at, because the end field is the same in both.
    if (type == FIELD_END) {
        store.AdoptEntry(e);
        ResetEntry(e);
        return Read::Known;
    }
    if (numbering == Numbering::Older) {
        if (EntryText text = FindText(kOlderTexts, type)) {
            e.*text = ReadFileText(data, size);
            return Read::Known;
        }
        switch (type) {
            case 0:
                return Read::Known;
            case 1:
                if (size < 16)
                    return Read::Invalid;
                std::memcpy(e.id.data(), data, 16);
                return Read::Known;
            case 2:
                // In the older numbering type 2 holds a member list, not a single group id. The id
                // is cleared first, so a bad list leaves the entry with group 0 instead of an
                // earlier value.
                e.groupId = 0;
                if (!ReadMembers(data, size, e))
                    return Read::Invalid;
                e.groupId = CFaxDialPhysics::MEMBER_LIST_GROUP_ID;
                return Read::Known;
            case 3:
                if (size < 4)
                    return Read::Invalid;
                e.image = fax::le::get32(data);
                return Read::Known;
            default:
                return Read::Unknown;
        }
    }

    // Texts are looked up first; the switch below sees only the types that kCurrentTexts leaves
    // out.
    if (EntryText text = CurrentText(type)) {
        e.*text = ReadFileText(data, size);
        return Read::Known;
    }
    switch (type) {
        case 0:
        case 20:  // streams are not restored
            return Read::Known;
        case 1:
            if (size < 16)
                return Read::Invalid;
            std::memcpy(e.id.data(), data, 16);
            return Read::Known;
        case 2:
        case 3:
            if (size < 4)
                return Read::Invalid;
            (type == 2 ? e.groupId : e.image) = fax::le::get32(data);
            return Read::Known;
        case 12: {
            // The old text is wiped before it is replaced, in case the field occurs twice in one
            // entry.
            WipeBytes(e.protectedText.data(), e.protectedText.size());
            e.protectedText = ReadFileText(data, size);
            // Counts the converted UTF-8 bytes, not the field size, which also includes the
            // closing zero and may differ for surrogate pairs.
            e.protectedLength = static_cast<std::uint32_t>(e.protectedText.size());
            return Read::Known;
        }
        case 13:
        case 14:
        case 15:
            if (size < 5)
                return Read::Invalid;
            (type == 13 ? e.created : type == 14 ? e.modified : e.expires) = UnpackTime(data);
            return Read::Known;
        case 42:
            if (!ReadMembers(data, size, e))
                return Read::Invalid;
            // A group id already read from field 2 is kept, and only an entry without one is
            // marked as having a member list. This relies on field 2 coming before 42, the order
            // in which WriteEntry puts them.
            if (e.groupId == 0)
                e.groupId = CFaxDialPhysics::MEMBER_LIST_GROUP_ID;
            return Read::Known;
        default:
            return Read::Unknown;
    }
}

// Must match WriteGroup field for field. With the 6 header bytes that PutField writes, a group
// with two empty texts takes 30 + 44 + 8 + 7 + 7 + 6 = 102 bytes.
std::size_t CFaxDialRecords::GroupSize(const Group& g) {
    // id, image, flags (4 each), four times (5 each), level (2), two texts, end field
    return 3 * (FIELD_HEADER_SIZE + 4) + 4 * (FIELD_HEADER_SIZE + 5) + (FIELD_HEADER_SIZE + 2) +
           TextFieldSize(g.name) + TextFieldSize(g.text) + FIELD_HEADER_SIZE;
}

unsigned char* CFaxDialRecords::WriteGroup(const Group& g, unsigned char* out) {
    out = PutU32Field(1, g.id, out);
    out = PutTextField(2, g.name, out);
    out = PutTimeField(3, g.created, out);
    out = PutTextField(4, g.text, out);
    out = PutTimeField(5, g.modified, out);
    out = PutTimeField(6, g.accessed, out);
    out = PutU32Field(7, g.image, out);
    // PutField runs first and returns the place where the level goes.
    out = PutU16(g.level, PutField(8, 2, out));
    out = PutU32Field(9, g.flags, out);
    out = PutTimeField(10, g.expires, out);
    return PutField(FIELD_END, 0, out);
}

// Must match WriteEntry field for field. An entry without texts, members or binary data takes 97
// bytes for the fixed parts, 33 * 7 for the table's texts and 7 for the readable text: 335. The
// entry must not change between this call and WriteEntry.
std::size_t CFaxDialRecords::EntrySize(CFaxDialPhysics& store, const Entry& e) {
    std::size_t size = (FIELD_HEADER_SIZE + 16) + 2 * (FIELD_HEADER_SIZE + 4) +
                       3 * (FIELD_HEADER_SIZE + 5) + (FIELD_HEADER_SIZE + e.binaryData.size()) +
                       (FIELD_HEADER_SIZE + 4 + 4 * MemberCount(e)) + FIELD_HEADER_SIZE;
    for (const TextType& t : kCurrentTexts)
        size += TextFieldSize(e.*t.member);
    std::string readable = store.ReadableText(e);
    size += TextFieldSize(readable);
    // This copy was needed only for its length and is wiped before its memory is released.
    WipeBytes(readable.data(), readable.size());
    return size;
}

// Writes the fields in ascending type order and returns the position after the end field. The
// accessed time has no field, so an entry read back has the start time there.
unsigned char* CFaxDialRecords::WriteEntry(CFaxDialPhysics& store, const Entry& e,
                                           unsigned char* out) {
    out = PutField(1, 16, out);
    std::memcpy(out, e.id.data(), 16);
    out += 16;
    out = PutU32Field(2, e.groupId, out);
    out = PutU32Field(3, e.image, out);
    for (std::uint16_t type = 4; type <= 41; ++type) {
        switch (type) {
            case 12: {
                // Field 12 carries the text as the store makes it readable, not the bytes held in
                // protectedText; the temporary copy is wiped once it is written.
                std::string readable = store.ReadableText(e);
                out = PutTextField(12, readable, out);
                WipeBytes(readable.data(), readable.size());
                break;
            }
            case 13:
                out = PutTimeField(13, e.created, out);
                break;
            case 14:
                out = PutTimeField(14, e.modified, out);
                break;
            case 15:
                out = PutTimeField(15, e.expires, out);
                break;
            case 20:
                out = PutField(20, static_cast<std::uint32_t>(e.binaryData.size()), out);
                if (!e.binaryData.empty())
                    std::memcpy(out, e.binaryData.data(), e.binaryData.size());
                out += e.binaryData.size();
                break;
            default:
                // Every type from 4 to 41 without a case above must be in kCurrentTexts:
                // CurrentText returns null for a missing one, and e.* on null is undefined.
                out = PutTextField(type, e.*CurrentText(type), out);
                break;
        }
    }
    const std::uint32_t n = MemberCount(e);
    // The size covers the count and the ids: two groups give 4 + 4 * 2 = 12, just what ReadMembers
    // accepts for a count of 2. An entry without members still gets the field, with count 0.
    out = PutU32(n, PutField(42, 4 + 4 * n, out));
    for (std::uint32_t i = 0; i < n; ++i)
        out = PutU32(e.memberGroups[i], out);
    return PutField(FIELD_END, 0, out);
}
