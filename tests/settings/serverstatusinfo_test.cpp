// Status listings of both server generations, the ports and groups they give, and the
// information text built from them.
#include "settings/serverstatusinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "resources/stringids.h"
#include "settings/settingsenv.h"

using fax::settings::loadString;

namespace {

// The identity is set before any listing is parsed, because the version decides how a listing is
// read and how its ports are numbered. The model matters to cases that look at groups or the
// information text.
CServerStatusInfo serverOf(int version, const std::string& model = "0102020001") {
    CServerStatusInfo info;
    info.setServerIdentity(model, version, 30100);
    return info;
}

struct DeviceCase {
    const char* name;
    int version;
    const char* device;
    const char* number;  // empty: the port has no number
    const char* ipFlag;
};

// The number comes from the digits in the device name, and the offset depends on prefix and
// version. At 10400 ttyM3 gives 3 + 1 = 4 but ttyS1 gives 1 + 2 = 3, while at 10401 ttyS1 gives no
// number. Digits too large for an int stop at 2147483647 before the offset is added, so
// ttyx99999999999 gives 2147483648.
const DeviceCase kDevices[] = {
    {"OldIp", 10400, "ttyx0", "1", "1"},
    {"OldMulti", 10400, "ttyM3", "4", "0"},
    {"OldAm", 10400, "ttyAM2", "3", "0"},
    {"OldSerial", 10400, "ttyS1", "3", "0"},
    {"OldOther", 10400, "ttyUSB7", "8", "0"},
    {"NewIp", 10401, "ttyx2", "3", "1"},
    {"NewMulti", 10401, "ttyM0", "1", "0"},
    {"NewSerialHasNoNumber", 10401, "ttyS1", "", ""},
    // Numbers at the top of the range count on instead of wrapping.
    {"OldSerialAtTheTop", 10400, "ttyS2147483647", "2147483649", "0"},
    {"NewIpPastTheTop", 10401, "ttyx99999999999", "2147483648", "1"},
    {"OldOtherAtTheTop", 10400, "ttyUSB2147483647", "2147483648", "0"},
};

class DeviceTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceTest, PortNumberAndKindFromTheDeviceName) {
    const DeviceCase& c = GetParam();
    CServerStatusInfo info = serverOf(c.version);
    // The closing line feed matters for the 10401 rows, as that layout skips a last line without
    // one.
    info.parseStatus("Orvex scheduler on h: Running\nModem " + std::string(c.device) +
                     " (line 1): Running and idle\n");
    // Must be an ASSERT: with no port read, the ports[0] lookups below would index an empty
    // vector.
    ASSERT_EQ(info.ports.size(), 1u);
    EXPECT_EQ(info.ports[0].device, c.device);
    EXPECT_EQ(info.ports[0].number, c.number);
    EXPECT_EQ(info.ports[0].ipFlag, c.ipFlag);
    EXPECT_EQ(info.ports[0].lineText, "line 1");
    EXPECT_EQ(info.ports[0].rawState, "Running and idle");
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Devices, DeviceTest, ::testing::ValuesIn(kDevices),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers carriage returns before the line feeds, an empty pair of parentheses, a custom group and,
// in ttyS4, a port that gets no number between two that do.
const char* const kNewListing =
    "Orvex scheduler on fax.example: Running\r\n"
    "Orvex disk usage : 2048/104448(2%)\r\n"
    "Orvex modemgroup: any:pbx:sales\r\n"
    "Modem ttyM0 (): Running and idle\r\n"
    "Modem ttyS4 (internal): Sending\r\n"
    "Modem ttyx1 (sip:100): Receiving\r\n"
    "Modem ttyM9 (cut): Running and idle";  // no line feed: not read

TEST(StatusListing, NewLayout) {
    CServerStatusInfo info = serverOf(10401);
    info.parseStatus(kNewListing);
    EXPECT_EQ(info.schedulerHost, "fax.example");
    EXPECT_EQ(info.diskUsed, 2048);
    EXPECT_EQ(info.diskTotal, 104448);
    EXPECT_EQ(info.diskPercent, 2);
    // The labels come from the same resource the class is checked against, so the test holds for
    // whatever wording the resource has.
    const std::vector<std::string> labels =
        fax::settings::splitList(loadString(fax::strid::PORT_GROUP_LABELS), '|');
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(info.groupKeys, (std::vector<std::string>{"any", "pbx", "sales"}));
    // Known keys take their label, while a group the server defines itself, here sales, is shown
    // under its own key.
    EXPECT_EQ(info.groupNames, (std::vector<std::string>{labels[0], labels[1], "sales"}));

    ASSERT_EQ(info.ports.size(), 3u);
    EXPECT_EQ(info.ports[0].device, "ttyM0");
    // Empty parentheses give a single blank, not an empty text.
    EXPECT_EQ(info.ports[0].lineText, " ");
    EXPECT_EQ(info.ports[0].number, "1");
    EXPECT_EQ(info.ports[1].device, "ttyS4");
    EXPECT_EQ(info.ports[1].rawState, "Sending");
    EXPECT_EQ(info.ports[2].number, "2");
    EXPECT_EQ(info.ports[2].lineText, "sip:100");

    // A port without a number never shifts the others: ttyx1 keeps its own line and state.
    std::vector<std::string> names, keys;
    // Bit 0x1 asks for telephone ports and 0x2 for network ports. ttyS4 has no number, so it is
    // left out and two of the three ports remain.
    EXPECT_EQ(info.getLineChoices(0x2 | 0x1, names, keys), 2);
    EXPECT_EQ(keys, (std::vector<std::string>{"ttyM0", "ttyx1"}));
    EXPECT_EQ(names[1], loadString(fax::strid::IP_PORT_NAME) + "2");
    EXPECT_NE(info.getInfoText().find("sip:100"), std::string::npos);

    std::string idle;
    // Of the three states read, "Running and idle" on ttyM0 is the one that counts as idle.
    EXPECT_TRUE(info.getIdleModem(idle));
    EXPECT_EQ(idle, "ttyM0");
}

TEST(StatusListing, SecondListingReplacesTheFirst) {
    CServerStatusInfo info = serverOf(10401);
    info.parseStatus(kNewListing);
    // Parsing again on the same object must clear the earlier results first. If it appended, there
    // would be six ports and six groups.
    info.parseStatus(kNewListing);
    EXPECT_EQ(info.ports.size(), 3u);
    EXPECT_EQ(info.groupKeys.size(), 3u);
    std::vector<std::string> devices, states;
    // Unlike getLineChoices, this also lists ttyS4, the port without a number, and devices and
    // states stay in the same order.
    EXPECT_TRUE(info.getModems(devices, states));
    EXPECT_EQ(states, (std::vector<std::string>{"Running and idle", "Sending", "Receiving"}));

    CServerStatusInfo old = serverOf(10300);
    const std::string listing = "Orvex scheduler on h: Up\nModem ttyS0 (a): Idle\n";
    old.parseStatus(listing);
    old.parseStatus(listing);
    EXPECT_EQ(old.ports.size(), 1u);
}

TEST(StatusListing, OldLayout) {
    CServerStatusInfo info = serverOf(10199, "0102020001");
    info.parseStatus(
        "Orvex scheduler on old.example: Running\n"
        "Orvex disk usage : 100/1000(10%)\n"
        "Modem ttyS1 (): Running and idle\n"
        "Modem ttyx0 (ip line): Busy");  // the last line is read without a line feed
    EXPECT_EQ(info.schedulerHost, "old.example");
    // The second figure is free space here, so the total is 100 used + 1000 free = 1100.
    EXPECT_EQ(info.diskTotal, 1100);  // old servers report the free space as total
    ASSERT_EQ(info.ports.size(), 2u);
    EXPECT_EQ(info.ports[0].number, "3");
    EXPECT_EQ(info.ports[1].ipFlag, "1");
    EXPECT_EQ(info.ports[1].rawState, "Busy");
    std::string idle;
    EXPECT_TRUE(info.getIdleModem(idle));
    EXPECT_EQ(idle, "ttyS1");

    // Without a disk line the next line is a modem line.
    info.parseStatus("Orvex scheduler on h: Running\nModem ttyS0 (a): Idle\n");
    // The 10 percent of the previous listing must not survive a listing that has no disk line.
    EXPECT_EQ(info.diskPercent, 0);
    ASSERT_EQ(info.ports.size(), 1u);
    // A plain "Idle" does not count as an idle modem. The variable may still hold ttyS1 from the
    // call above, so the return value is what tells.
    EXPECT_FALSE(info.getIdleModem(idle));
}

// Disk numbers at the ends of the range give no wrapped total or free space.
TEST(StatusListing, DiskNumbersAtTheEndsOfTheRange) {
    CServerStatusInfo info = serverOf(10199);
    info.parseStatus(
        "Orvex scheduler on h: Running\n"
        "Orvex disk usage : 2147483000/63000(99%)\n");
    // 2147483000 + 63000 = 2147546000 is beyond an int, so the total stops at the largest int.
    EXPECT_EQ(info.diskTotal, 2147483647);
    CServerStatusInfo newer = serverOf(10401);
    newer.parseStatus("Orvex disk usage : -2147483000/2147483000(1%)\n");
    // Free space is total minus used: 2147483000 + 2147483000 = 4294966000, and divided by 1024
    // that is 4194302. In 32 bits the difference would wrap to -1296.
    EXPECT_NE(newer.getInfoText().find("4194302M"), std::string::npos) << newer.getInfoText();
}

// A listing of a megabyte, a port on every line and blank lines after them, is read whole.
TEST(StatusListing, LargeListingsAreReadWhole) {
    for (const int version : {10199, 10401}) {
        SCOPED_TRACE(version);
        std::string listing = "Orvex scheduler on h: Running\n";
        std::size_t modems = 0;
        // The margin of 64 leaves room for the last modem line and the blank lines, so the text
        // ends just below 1 MiB.
        while (listing.size() < (1u << 20) - 64) {
            listing += "Modem ttyx" + std::to_string(modems++) + " (l): Idle\n";
        }
        CServerStatusInfo info = serverOf(version);
        // One line is empty and one holds a blank; neither may become a port or disturb those
        // already read.
        info.parseStatus(listing + "\n \n");
        ASSERT_EQ(info.ports.size(), modems);
        // Devices count from 0 and ports from 1, so the last device, ttyx with modems - 1, has the
        // number modems. A listing cut short or read out of order would fail here.
        EXPECT_EQ(info.ports.back().number, std::to_string(modems));
    }
}

TEST(StatusListing, StandardGroupsOfOldServers) {
    const std::vector<std::string> labels =
        fax::settings::splitList(loadString(fax::strid::PORT_GROUP_LABELS), '|');
    // No listing is parsed: at this version the groups follow from the identity alone. The two
    // models differ in their third pair of digits, 02 against 00, and with 00 just "any" remains.
    CServerStatusInfo withPhones = serverOf(10400, "0102020001");
    EXPECT_EQ(withPhones.groupKeys, (std::vector<std::string>{"any", "pbx", "ip"}));
    EXPECT_EQ(withPhones.groupNames, labels);
    CServerStatusInfo noPhones = serverOf(10400, "0102000001");
    EXPECT_EQ(noPhones.groupKeys, (std::vector<std::string>{"any"}));
}

TEST(LineChoices, MaskChoosesGroupsAndPorts) {
    CServerStatusInfo info = serverOf(10400);
    info.parseStatus("Orvex scheduler on h: Up\nModem ttyS0 (a): Idle\nModem ttyx0 (b): Idle\n");
    struct Row {
        int mask;
        std::vector<std::string> keys;
    };
    // 0x100 gives every group, 0x200 and 0x400 one group each. 0x4 finds the telephone port just
    // as 0x1 does. When groups and ports are both asked for, groups come first.
    const Row rows[] = {
        {0x100, {"any", "pbx", "ip"}},   {0x200, {"pbx"}},
        {0x400 | 0x2, {"ip", "ttyx0"}},  {0x4, {"ttyS0"}},
        {0x1 | 0x2, {"ttyS0", "ttyx0"}}, {0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        // Both lists start with an old entry to prove that the call empties them, even for mask 0.
        std::vector<std::string> names{"stale"}, keys{"stale"};
        // The result is the same for every mask, including 0 with its empty lists, so it is not
        // the number of entries returned.
        EXPECT_EQ(info.getLineChoices(row.mask, names, keys), 2);
        EXPECT_EQ(keys, row.keys);
        EXPECT_EQ(names.size(), keys.size());
    }
}

// Eight ports is the last count with one port per line; nine leaves a port without a partner in
// the last row, and ten fills it.
TEST(InfoText, PortsSortedAndLaidOutInTwoColumnsFromNine) {
    for (int count : {8, 9, 10}) {
        SCOPED_TRACE(count);
        CServerStatusInfo info = serverOf(10401, "0100000003");
        std::string listing = "Orvex scheduler on h: Up\nOrvex disk usage : 1024/3072(33%)\n";
        // Network ports first and in reverse order: the text lists telephone ports first.
        for (int i = count - 1; i >= 0; --i)
            listing += "Modem " + std::string(i % 2 ? "ttyx" : "ttyM") + std::to_string(i) + " (L" +
                       std::to_string(i) + "): Idle\n";
        info.parseStatus(listing);
        const std::string text = info.getInfoText();

        // Version 10401 is shown as v1.4.1, and 3072 - 1024 = 2048 free is shown as 2M.
        const std::string head = fax::text::formatText(
            loadString(fax::strid::SERVER_INFO_TEXT),
            {loadString(fax::strid::SERVER_MODEL_FIRST), std::string("v1.4.1"),
             fax::settings::translateServerStatus("Up"), std::string("2M"),
             "\n  " + loadString(fax::strid::PLUGIN_NETWORK_FAX) + "\n  " +
                 loadString(fax::strid::PLUGIN_SECURE_FAX)});
        ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;

        const std::string idle = fax::settings::translatePortStatus("Idle");
        // Even digits are telephone ports and odd ones network ports. For nine ports the expected
        // order is therefore L0, L2, L4, L6, L8, then L1, L3, L5, L7, although the listing ran
        // from 8 down to 0.
        std::vector<std::string> lines;
        for (int i = 0; i < count; i += 2)
            lines.push_back(fax::text::formatText(loadString(fax::strid::PHONE_PORT_LINE),
                                                  {i + 1, "L" + std::to_string(i), idle}));
        for (int i = 1; i < count; i += 2)
            lines.push_back(fax::text::formatText(loadString(fax::strid::IP_PORT_LINE),
                                                  {i + 1, "L" + std::to_string(i), idle}));
        std::string want = head;
        if (count < 9) {
            for (const auto& l : lines)
                want += "\n" + l;
        } else {
            for (int i = 0; i < 4; ++i)
                want += "\n" + lines[static_cast<std::size_t>(i)];
            // This extra line feed leaves an empty line between the four single lines and the rows
            // of two.
            want += "\n";
            for (std::size_t i = 4; i < lines.size(); ++i) {
                std::string l = lines[i];
                // A line feed inside a port's text would break the row, so it becomes two tabs.
                // The loop ends because the replacement holds no line feed.
                for (std::size_t p; (p = l.find('\n')) != std::string::npos;)
                    l.replace(p, 1, "\t\t");
                // An even index starts a new row and an odd one follows its neighbour after twelve
                // blanks: 4 and 5 share a row, then 6 and 7, and with nine ports 8 stands alone.
                want += (i % 2 ? std::string(12, ' ') : std::string("\n")) + l;
            }
        }
        EXPECT_EQ(text, want);
    }
}

}  // namespace
