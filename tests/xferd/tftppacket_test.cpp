// TFTP packets from the network, and the rule that decides what a request may do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xferd/tftppacket.h"
#include "xferd/xferdserver.h"

namespace {

using namespace std::string_literals;

// Mode and option names arrive in mixed case and are expected in lower case: OCTET as octet,
// BlkSize as blksize. Option values are compared as text, in the order they were sent.
TEST(TftpPacket, RequestWithOptions) {
    xferd::Packet p;
    std::string why;
    // The s suffix makes a std::string that keeps the zero bytes inside the literal. The zero
    // before 1024 is written as three octal digits, because an octal escape takes up to three: a
    // shorter \0 followed by 1024 would be read as \010 and then "24".
    ASSERT_TRUE(xferd::parsePacket("\0\1dir/f.bin\0OCTET\0BlkSize\0001024\0tsize\0000\0"s, p, why))
        << why;
    EXPECT_EQ(p.opcode, xferd::RRQ);
    EXPECT_EQ(p.name, "dir/f.bin");
    EXPECT_EQ(p.mode, "octet");
    const std::vector<std::pair<std::string, std::string>> options = {{"blksize", "1024"},
                                                                      {"tsize", "0"}};
    EXPECT_EQ(p.options, options);
    // Built and parsed again, a request is the same.
    xferd::Packet again;
    ASSERT_TRUE(
        xferd::parsePacket(xferd::makeRequest(xferd::WRQ, "a", "netascii", options), again, why));
    EXPECT_EQ(again.opcode, xferd::WRQ);
    EXPECT_EQ(again.options, options);
}

TEST(TftpPacket, TransferPackets) {
    xferd::Packet p;
    std::string why;
    // The literal is split before "abc" because a hex escape has no length limit and would take a,
    // b and c as further digits.
    ASSERT_TRUE(xferd::parsePacket("\0\3\xff\xfe"s + "abc", p, why));
    EXPECT_EQ(p.opcode, xferd::DATA);
    // The high byte comes first: 0xff then 0xfe is block 65534, with no sign carried over from
    // either byte.
    EXPECT_EQ(p.block, 0xfffe);
    EXPECT_EQ(p.data, "abc");
    ASSERT_TRUE(xferd::parsePacket("\0\3\0\1"s, p, why));  // an empty last block
    EXPECT_TRUE(p.data.empty());
    ASSERT_TRUE(xferd::parsePacket(xferd::makeAck(65535), p, why));
    EXPECT_EQ(p.opcode, xferd::ACK);
    EXPECT_EQ(p.block, 65535);
    // An error text that ends with the packet instead of a zero byte is accepted, while the same
    // lack in a request's strings is refused in the next test.
    ASSERT_TRUE(xferd::parsePacket("\0\5\0\2no zero"s, p, why));
    EXPECT_EQ(p.errorCode, 2);
    EXPECT_EQ(p.message, "no zero");
    ASSERT_TRUE(xferd::parsePacket(xferd::makeOack({{"blksize", "8"}}), p, why));
    EXPECT_EQ(p.options.size(), 1u);
}

TEST(TftpPacket, MalformedPacketsAreRefused) {
    // One character over the limit, so the row fails on the length of a name that is otherwise
    // well formed.
    const std::string longName(xferd::kMaxName + 1, 'n');
    std::string manyOptions = "\0\1f\0octet\0"s;
    // The loop runs one past the limit and makes kMaxOptions + 1 complete options with different
    // names (o0, o1 and so on), so their number is the one thing wrong with the packet.
    for (std::size_t i = 0; i <= xferd::kMaxOptions; ++i)
        manyOptions += "o" + std::to_string(i) + "\0"s + "1\0"s;
    const struct {
        const char* name;
        std::string bytes;
    } kCases[] = {
        {"empty", ""},
        {"three bytes", "\0\4\0"s},
        {"unknown opcode", "\0\7\0\0"s},
        {"opcode zero", "\0\0abc"s},
        {"name without zero", "\0\1file"s},
        {"empty name", "\0\1\0octet\0"s},
        {"mode without zero", "\0\1f\0octet"s},
        {"empty mode", "\0\1f\0\0"s},
        {"unknown mode", "\0\2f\0binary\0"s},
        {"name too long", "\0\1"s + longName + "\0octet\0"s},
        {"option without value", "\0\1f\0octet\0blksize\0"s},
        {"option value without zero", "\0\1f\0octet\0blksize\0001024"s},
        {"empty option name", "\0\1f\0octet\0\0001\0"s},
        {"too many options", manyOptions},
        {"option text too long", "\0\1f\0octet\0"s + std::string(300, 'o') + "\0001\0"s},
    };
    // Each row gets a fresh packet and reason, so a text left by an earlier row cannot satisfy the
    // check that a refusal gives its reason.
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        xferd::Packet p;
        std::string why;
        EXPECT_FALSE(xferd::parsePacket(row.bytes, p, why));
        EXPECT_FALSE(why.empty());
    }
}

// The range takes in both ends: 8 and 65464 pass, 7 and 65465 do not. Signs, blanks, hex and the
// empty text are refused, and so is a number too large for 64 bits.
TEST(TftpPacket, OptionNumbers) {
    const struct {
        const char* text;
        bool valid;
        unsigned long value;
    } kCases[] = {
        {"8", true, 8},      {"65464", true, 65464},
        {"7", false, 0},     {"65465", false, 0},
        {"", false, 0},      {"-1", false, 0},
        {"+512", false, 0},  {"512 ", false, 0},
        {"0x200", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.text);
        // Starts at 0, the value the refused rows expect, so a parser that stores a number before
        // refusing it fails here.
        unsigned long value = 0;
        EXPECT_EQ(xferd::parseOptionNumber(row.text, 8, 65464, value), row.valid);
        EXPECT_EQ(value, row.value);
    }
}

// Rules are checked in order; the first that matches the operation and the source under its
// mask decides, and its target -1 hands the request to the general mode.
TEST(TftpAccessRules, FirstMatchDecides) {
    // Uses EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot stand
    // in a lambda that returns an address.
    const auto addr = [](const char* text) {
        std::uint32_t a = 0;
        EXPECT_TRUE(fax::tftp::parseDottedAddress(text, a)) << text;
        return a;
    };
    xferd::ServerSettings settings;
    settings.downloadMode = 0;
    settings.uploadMode = 3;
    settings.rules.add({acl_rule::OpDownload, addr("10.1.2.3"), addr("255.255.255.255"), 2});
    settings.rules.add({acl_rule::OpDownload, addr("10.0.0.0"), addr("255.0.0.0"), -1});
    settings.rules.add({acl_rule::OpDownload, addr("10.9.0.0"), addr("255.255.0.0"), 1});
    settings.rules.add({acl_rule::OpUpload, addr("192.168.7.0"), addr("255.255.255.0"), 0});
    const struct {
        const char* name;
        int op;
        const char* source;
        int target;
    } kCases[] = {
        {"exact host denied", 1, "10.1.2.3", 2},
        {"network rule hands to the general mode", 1, "10.1.2.4", 0},
        {"a later rule is not reached", 1, "10.9.1.1", 0},
        {"no rule: general download mode", 1, "172.16.0.1", 0},
        {"upload rule of the network", 2, "192.168.7.99", 0},
        {"download rules do not apply to uploads", 2, "10.1.2.3", 3},
        {"upload outside the network: general mode", 2, "192.168.8.1", 3},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(xferd::decideTarget(settings, row.op, addr(row.source)), row.target);
    }
}

}  // namespace
