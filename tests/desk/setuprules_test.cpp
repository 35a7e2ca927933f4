// The account set-up wizard's decisions without widgets: the way between the pages, the account
// list's buttons, the checks of a typed account, the search's list, the timed set-up exchange
// and the local-number digits of the telephone page.
#include "desk/appliance/setup/setuprules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/stringids.h"

using namespace fax::setup;

namespace {

// The back link depends on the task as well as on the page: PAGE_LOGIN leads back to PAGE_TASK
// under TASK_ACCESS but to PAGE_ACCOUNTS under TASK_CHANGE. That is why backPage() takes both.
TEST(SetupPages, TaskChoiceAndBackLinks) {
    struct Choice {
        int radio, task, page;
    };
    for (const Choice& c :
         {Choice{0, TASK_ACCESS, PAGE_LOGIN}, Choice{1, TASK_CHANGE, PAGE_ACCOUNTS},
          Choice{2, TASK_NEW_APPLIANCE, PAGE_NETWORK}}) {
        SCOPED_TRACE(c.radio);
        EXPECT_EQ(taskChoice(c.radio).task, c.task);
        EXPECT_EQ(taskChoice(c.radio).page, c.page);
    }
    // "Change an account" is no choice without a configured server.
    EXPECT_EQ(taskRadioShown(1, 0), 0);
    // With two configured servers radio 1 stands. Radio 2 also stands with none, so the fallback
    // to radio 0 belongs to the change task and not to an empty configuration in general.
    EXPECT_EQ(taskRadioShown(1, 2), 1);
    EXPECT_EQ(taskRadioShown(2, 0), 2);

    struct Back {
        const char* name;
        int page, task, back;
    };
    const Back backs[] = {
        {"login of a new account", PAGE_LOGIN, TASK_ACCESS, PAGE_TASK},
        {"login of a changed account", PAGE_LOGIN, TASK_CHANGE, PAGE_ACCOUNTS},
        {"account list", PAGE_ACCOUNTS, TASK_CHANGE, PAGE_TASK},
        {"network of a new appliance", PAGE_NETWORK, TASK_NEW_APPLIANCE, PAGE_TASK},
        {"telephone settings skip the network page", PAGE_TELEPHONE, TASK_NEW_APPLIANCE, PAGE_TASK},
    };
    for (const Back& b : backs) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(backPage(b.page, b.task), b.back);
    }
}

TEST(SetupPages, AccountListButtons) {
    struct Row {
        const char* name;
        int count, selected;
        bool change, remove, up, down;
    };
    // The rows fix four conditions: changing needs a selection, removing needs more than one
    // account, moving up needs an account above and moving down one below. With count 3 and
    // selected 1 all four hold; with count 1 the last account cannot be removed. A selected value
    // of -1 means no selection.
    const Row rows[] = {
        {"no account", 0, -1, false, false, false, false},
        {"one account", 1, 0, true, false, false, false},
        {"first of three", 3, 0, true, true, false, true},
        {"middle of three", 3, 1, true, true, true, true},
        {"last of three", 3, 2, true, true, true, false},
        {"last of two", 2, 1, true, true, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const AccountListButtons b = accountListButtons(r.count, r.selected);
        EXPECT_EQ(b.change, r.change);
        EXPECT_EQ(b.remove, r.remove);
        EXPECT_EQ(b.up, r.up);
        EXPECT_EQ(b.down, r.down);
    }
}

TEST(SetupAccount, FirstEmptyFieldInOrderAfterTrimming) {
    struct Row {
        const char* name;
        TypedAccount typed;
        unsigned message;
    };
    // The fields are judged in the order host, login, password, and the first blank one gives the
    // message. The display name is empty in every row and raises none, so it is optional. Message
    // 0 means the account is complete.
    const Row rows[] = {
        {"all empty: the host first", {"", "", "", "", 4559, false}, fax::strid::SETUP_HOST_EMPTY},
        {"blank host", {" \t ", "me", "pw", "", 4559, false}, fax::strid::SETUP_HOST_EMPTY},
        {"blank login", {"fax", "  ", "pw", "", 4559, false}, fax::strid::SETUP_LOGIN_EMPTY},
        {"blank password", {"fax", "me", " ", "", 4559, false}, fax::strid::SETUP_PASSWORD_EMPTY},
        {"complete", {"fax", "me", "pw", "", 4559, false}, 0},
    };
    // The row is copied because the table is const while checkAccount() is handed an account it
    // can modify here.
    for (Row r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(checkAccount(r.typed), r.message);
    }

    // The account is converted after its check has passed, in the order the wizard's data takes.
    // Blanks and tabs go from the ends of host, login and password, but those inside stay: " p w "
    // becomes "p w".
    TypedAccount typed{"  fax.example ", " me\t", " p w ", "  My fax ", 4560, true};
    ASSERT_EQ(checkAccount(typed), 0u);
    const IFaxConnectConfig::ACCOUNT_DATA data = accountData(typed);
    EXPECT_EQ(data.host, "fax.example");
    EXPECT_EQ(data.login, "me");
    EXPECT_EQ(data.password, "p w");
    EXPECT_EQ(data.hostDisplayName, "  My fax ");  // as typed
    EXPECT_EQ(data.port, 4560);
    EXPECT_TRUE(data.remember);
}

TEST(SetupAccount, SameAccountMeansLoginHostAndPortExactly) {
    // The password takes no part in the comparison: none is set on the existing account, every row
    // types "x", and the first row still counts as the same.
    IFaxConnectConfig::ACCOUNT_DATA existing;
    existing.login = "alice";
    existing.host = "fax";
    existing.port = 4559;
    struct Row {
        const char* name;
        TypedAccount typed;
        bool same;
    };
    const Row rows[] = {
        {"same", {"fax", "alice", "x", "", 4559, false}, true},
        {"other port", {"fax", "alice", "x", "", 4560, false}, false},
        {"login in other case", {"fax", "Alice", "x", "", 4559, false}, false},
        {"host in other case", {"FAX", "alice", "x", "", 4559, false}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(sameAccount(existing, r.typed), r.same);
    }
}

// An entry is known by host and port text together, and add() returns true when the pair is new.
// Here "4559", "4560" and the empty port make three entries for one host, and the two repeats are
// refused. After clear() a known pair counts as new again.
TEST(SetupSearch, OneEntryPerHostAndPort) {
    CFoundAppliances found;
    EXPECT_TRUE(found.add("10.0.0.5", "4559"));
    EXPECT_FALSE(found.add("10.0.0.5", "4559"));
    EXPECT_TRUE(found.add("10.0.0.5", "4560"));
    EXPECT_TRUE(found.add("10.0.0.5", ""));
    EXPECT_FALSE(found.add("10.0.0.5", ""));
    EXPECT_EQ(found.size(), 3u);
    found.clear();
    EXPECT_TRUE(found.add("10.0.0.5", "4559"));

    EXPECT_EQ(CFoundAppliances::portValue("4559"), 4559);
    // A port text that is empty or not a number gives 0, so a caller must treat 0 as no port.
    EXPECT_EQ(CFoundAppliances::portValue(""), 0);
    EXPECT_EQ(CFoundAppliances::portValue("ready"), 0);
}

TEST(SetupNetwork, AddressesAndBroadcast) {
    // The highest byte comes first in the text: C0, A8, A8, 01 are 192, 168, 168, 1.
    EXPECT_EQ(dottedAddress(0xC0A8A801), "192.168.168.1");
    EXPECT_EQ(addressValue("192.168.168.1"), 0xC0A8A801u);
    EXPECT_EQ(addressValue(""), 0u);
    EXPECT_EQ(addressValue("fax"), 0u);
    EXPECT_EQ(
        dottedAddress(broadcastOf(addressValue("192.168.1.20"), addressValue("255.255.255.0"))),
        "192.168.1.255");
    EXPECT_EQ(dottedAddress(broadcastOf(addressValue("10.1.2.3"), addressValue("255.0.0.0"))),
              "10.255.255.255");
}

// The exchange driven by what arrives between its ticks.
struct ExchangeEvent {
    // TICK advances the exchange; the other kinds stand for what a read between two ticks brought
    // back.
    enum Kind { TICK, GRANT, NO_GRANT, RESULT_OK, RESULT_CODE_1 } kind;
};

struct ExchangeCase {
    const char* name;
    std::vector<ExchangeEvent::Kind> events;
    // The steps of the ticks, in order: R request, S settings, s settings again, E end.
    std::string steps;
    unsigned message;
    bool success;
};

class SetupExchangeTest : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(SetupExchangeTest, StepsAndEnd) {
    using K = ExchangeEvent::Kind;
    const ExchangeCase& c = GetParam();
    CSetupExchange exchange;
    exchange.reset();
    std::string steps;
    // Starting with a step other than STEP_END makes a case without any tick fail at the final
    // assertion instead of passing unnoticed.
    CSetupExchange::Outcome last{CSetupExchange::STEP_REQUEST};
    for (K kind : c.events) {
        switch (kind) {
            case K::GRANT:
            case K::NO_GRANT:
                // A grant may be fed in only while the exchange asks for one, and a result only
                // after the grant. Asserting this before each event stops a case whose order the
                // exchange would not follow.
                ASSERT_EQ(exchange.readWanted(), CSetupExchange::READ_GRANT);
                exchange.setGranted(kind == K::GRANT);
                break;
            case K::RESULT_OK:
            case K::RESULT_CODE_1:
                ASSERT_EQ(exchange.readWanted(), CSetupExchange::READ_RESULT);
                exchange.setResult(kind == K::RESULT_OK, kind == K::RESULT_OK ? 0 : 1);
                break;
            case K::TICK:
                last = exchange.tick();
                // The step value is used as an index into the four letters, so the enumerators
                // must keep the values 0 to 3 in the order request, settings, settings again, end.
                steps += "RSsE"[last.step];
                break;
        }
    }
    EXPECT_EQ(steps, c.steps);
    ASSERT_EQ(last.step, CSetupExchange::STEP_END);
    EXPECT_EQ(last.message, c.message);
    EXPECT_EQ(last.success, c.success);
}

using K = ExchangeEvent::Kind;
// Requests and settings are counted apart. Without a grant two requests go out and the third tick
// ends with SETUP_NO_ANSWER. Once granted, the settings go out up to three times before
// SETUP_TIMED_OUT, even when both requests were used up first, as "RRSssE" shows.
const ExchangeCase kExchanges[] = {
    {"GrantAtFirstRequestSendsSettingsAtTheNextTick",
     {K::GRANT, K::TICK, K::RESULT_OK, K::TICK},
     "SE",
     fax::strid::SETUP_RESTARTING,
     true},
    {"GrantAfterTheSecondRequest",
     {K::TICK, K::GRANT, K::TICK, K::TICK, K::RESULT_OK, K::TICK},
     "RSsE",
     fax::strid::SETUP_RESTARTING,
     true},
    {"NoGrantEndsAtTheThirdTick",
     {K::NO_GRANT, K::TICK, K::NO_GRANT, K::TICK, K::TICK},
     "RRE",
     fax::strid::SETUP_NO_ANSWER,
     false},
    {"ResultCodeOneSendsTheSettingsThreeTimes",
     {K::GRANT, K::TICK, K::RESULT_CODE_1, K::TICK, K::RESULT_CODE_1, K::TICK, K::TICK},
     "SssE",
     fax::strid::SETUP_TIMED_OUT,
     false},
    {"NoResultTimesOut",
     {K::TICK, K::TICK, K::GRANT, K::TICK, K::TICK, K::TICK, K::TICK},
     "RRSssE",
     fax::strid::SETUP_TIMED_OUT,
     false},
};
// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Exchanges, SetupExchangeTest, ::testing::ValuesIn(kExchanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SetupExchange, ResetStartsAFreshAttempt) {
    CSetupExchange exchange;
    // The attempt is brought to a refused result first, so that every value reset() has to restore
    // differs from its start. The code returns to -1 because 0 and 1 are codes a result can carry.
    exchange.setGranted(true);
    exchange.tick();
    exchange.setResult(false, 1);
    exchange.reset();
    EXPECT_EQ(exchange.ticks(), 0);
    EXPECT_FALSE(exchange.granted());
    EXPECT_FALSE(exchange.accepted());
    EXPECT_EQ(exchange.resultCode(), -1);
    EXPECT_EQ(exchange.readWanted(), CSetupExchange::READ_GRANT);
}

TEST(SetupRestart, WaitTextGrowsByOneDotPerFailedTry) {
    EXPECT_EQ(restartWaitText("restarting", 0), "restarting");
    EXPECT_EQ(restartWaitText("restarting", 3), "restarting...");
}

TEST(SetupTelephone, FollowDigitsReadAndWritten) {
    auto digits = [](std::initializer_list<int> on) {
        // The braces set all entries to false; the digit itself is the index, so it must lie
        // between 0 and 9.
        FollowDigits d{};
        for (int n : on)
            d[static_cast<std::size_t>(n)] = true;
        return d;
    };
    FollowDigits all;
    all.fill(true);
    struct Read {
        const char* value;
        FollowDigits digits;
    };
    // Only the first closed pair of brackets counts: "(0|9)x(3)" gives 0 and 9 but not 3. Where no
    // digit can be read, all boxes are on, which means no restriction.
    const Read reads[] = {
        {"755(2|8)", digits({2, 8})},
        {"", all},
        {"755", all},
        {"755()", all},
        {"755(2|8", all},  // not closed: no digits
        {"(0|9)x(3)", digits({0, 9})},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(followDigits(r.value), r.digits);
    }
    // All digits and no digit are both written as an empty value, and the number "755" is dropped
    // with them. So an empty selection reads back as all boxes on, not as none.
    EXPECT_EQ(followValue("755", digits({2, 8})), "755(2|8)");
    EXPECT_EQ(followValue("755", all), "");
    EXPECT_EQ(followValue("755", FollowDigits{}), "");
    EXPECT_EQ(followValue("", digits({0})), "(0)");
    // What is written reads back as the same boxes.
    EXPECT_EQ(followDigits(followValue("21", digits({1, 4, 9}))), digits({1, 4, 9}));
}

}  // namespace
