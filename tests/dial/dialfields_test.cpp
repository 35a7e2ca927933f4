// Packed times and the texts of record fields.
#include "dial/dialfields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fax::dial;

namespace {

using Bytes = std::vector<unsigned char>;

TEST(PackedTime, KnownPackings) {
    struct Case {
        CFaxDialPhysics::TIME_DATA time;
        Bytes packed;
        CFaxDialPhysics::TIME_DATA readBack;
    };
    // The five bytes hold, from the highest bit down, two zero bits, then year (12 bits), month
    // (4), day (5), hour (5), minute (6) and second (6). For 2004-01-01 the year's upper six bits
    // are 31, giving 0x1F; its lower six, 20, and the top of the month give 0x50. Year 5000 keeps
    // 5000 - 4096 = 904.
    const Case cases[] = {
        {MakeTime(4092, 12, 28, 23, 59, 59),
         {0x3F, 0xF3, 0x39, 0x7E, 0xFB},
         MakeTime(4092, 12, 28, 23, 59, 59)},
        {MakeTime(2004, 1, 1, 0, 0, 0),
         {0x1F, 0x50, 0x42, 0x00, 0x00},
         MakeTime(2004, 1, 1, 0, 0, 0)},
        // Only twelve bits of the year are written.
        {MakeTime(5000, 6, 15, 12, 30, 45),
         {0x0E, 0x21, 0x9E, 0xC7, 0xAD},
         MakeTime(5000 & 0xFFF, 6, 15, 12, 30, 45)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.year);
        Bytes packed(5);
        PackTime(c.time, packed.data());
        EXPECT_EQ(packed, c.packed);
        EXPECT_EQ(UnpackTime(packed.data()), c.readBack);
    }
}

TEST(FieldText, Reading) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string text;
    };
    // Bad bytes have three outcomes. 0xF0 or 0xFF empties the whole text, even what came before; a
    // broken or cut sequence keeps the text before it; a lone surrogate becomes '?' and reading
    // goes on. In the pair, ED A0 BD is D83D and ED B8 80 is DE00, which join to U+1F600.
    const Case cases[] = {
        {"ascii up to the zero", {'a', 'b', 0, 'c'}, "ab"},
        {"three-byte character", {0xE4, 0xB8, 0xAD, 0}, "中"},
        {"two-byte character", {0xC3, 0xA9, 0}, "é"},
        {"no zero: ends with the field", {'x', 'y'}, "xy"},
        {"byte 0xF0 drops the text", {'a', 0xF0, 0x9F, 0x98, 0x80, 0}, ""},
        {"byte 0xFF drops the text", {'a', 'b', 0xFF, 0}, ""},
        {"broken sequence ends the text", {'a', 0xE4, 0x41, 0x42, 'b', 0}, "a"},
        {"sequence cut by the field end", {'a', 0xE4, 0xB8}, "a"},
        {"surrogate pair", {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80, 0}, "\xF0\x9F\x98\x80"},
        {"lone surrogate", {0xED, 0xA0, 0xBD, 'z', 0}, "?z"},
        {"encoded zero ends the text", {'a', 0xC0, 0x80, 'b', 0}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadFileText(c.bytes.data(), c.bytes.size()), c.text);
    }
}

TEST(FieldText, WritingAndRoundTrip) {
    struct Case {
        const char* name;
        std::string text;
        Bytes bytes;
        bool roundTrips;
    };
    // In the last case 0xFF and the unfinished 0xC3 each become '?', so the original text cannot
    // be read back.
    const Case cases[] = {
        {"ascii", "abc", {'a', 'b', 'c'}, true},
        {"chinese", "中文", {0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87}, true},
        {"beyond sixteen bits as two units",
         "\xF0\x9F\x98\x80",
         {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80},
         true},
        {"bytes that are not UTF-8", "a\xFF\xC3", {'a', '?', '?'}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must stop the test on a mismatch: the buffer below is sized from the expected bytes, and
        // a longer text would be written past its end.
        ASSERT_EQ(FileTextSize(c.text), c.bytes.size());
        // The extra zero byte ends the text for the read back; the comparison of written bytes
        // leaves it out.
        Bytes out(c.bytes.size() + 1, 0);
        EXPECT_EQ(WriteFileText(c.text, out.data()), out.data() + c.bytes.size());
        EXPECT_EQ(Bytes(out.begin(), out.end() - 1), c.bytes);
        if (c.roundTrips) {
            EXPECT_EQ(ReadFileText(out.data(), out.size()), c.text);
        }
    }
}

}  // namespace
