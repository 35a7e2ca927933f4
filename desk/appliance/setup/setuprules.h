#pragma once
// What the account set-up wizard decides without widgets: the pages and the way between them,
// the account list's buttons, the checks of a typed account, the appliances a search found, the
// timed set-up exchange with a new appliance, the restart wait and the local-number digits of
// the telephone page.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ifaxconnectconfig.h"

namespace fax::setup {

// Pages by their form, in the sheet's order.
enum SetupPage : int {
    PAGE_TASK = 165,
    PAGE_ACCOUNTS = 163,
    PAGE_LOGIN = 162,
    PAGE_NETWORK = 129,
    PAGE_TELEPHONE = 191,
};
// The modal result of a finished wizard.
inline constexpr int kFinishResult = 12325;
inline constexpr int kDefaultPort = 4559;
inline constexpr const char* kAnyAddress = "255.255.255.255";
// The address a new appliance is offered on every visit of the network page.
inline constexpr std::uint32_t kPresetServerAddress = 0xC0A8A801;  // 192.168.168.1

enum SetupTask : int {
    TASK_ACCESS = 0,         // add an account
    TASK_CHANGE = 1,         // change a configured account
    TASK_NEW_APPLIANCE = 2,  // set up a new appliance
};

// The task and the page that Next on the task page leads to, by the chosen radio.
struct TaskChoice {
    int task;
    int page;
};
TaskChoice taskChoice(int radio);
// The radio shown on the task page: "change an account" needs a configured server.
int taskRadioShown(int radio, int serverCount);

// Where Back leads from a page; the login page by the shared record's task.
int backPage(int page, int task);

struct AccountListButtons {
    bool change = false;
    bool remove = false;
    bool up = false;
    bool down = false;
};
AccountListButtons accountListButtons(int count, int selected);

// An account as typed on the login page.
struct TypedAccount {
    std::string host;
    std::string login;
    std::string password;
    std::string displayName;
    int port = kDefaultPort;
    bool remember = false;
};
// Trims host, login and password (not the display name) and checks them in that order: the
// string id of the first that is empty, 0 when none is.
unsigned checkAccount(TypedAccount& account);
IFaxConnectConfig::ACCOUNT_DATA accountData(const TypedAccount& account);
// Same login, host and port, compared exactly.
bool sameAccount(const IFaxConnectConfig::ACCOUNT_DATA& existing, const TypedAccount& typed);

// The appliances one search found, by host and announced port.
class CFoundAppliances {
public:
    void clear() { m_keys.clear(); }
    // False when that host and port were found before.
    bool add(const std::string& host, const std::string& port);
    std::size_t size() const { return m_keys.size(); }
    // The port of an announcement as a number: its leading decimal value, 0 without one.
    static int portValue(const std::string& port);

private:
    std::vector<std::string> m_keys;
};

// Host-order addresses as dotted text and back (0 for text that is no address).
std::string dottedAddress(std::uint32_t hostOrder);
std::uint32_t addressValue(const std::string& dotted);
// The broadcast of the address's subnet.
inline std::uint32_t broadcastOf(std::uint32_t address, std::uint32_t mask) {
    return ~mask | address;
}

// The set-up exchange with a new appliance, ticking every two seconds: the request goes out at
// start and again at the first two ticks until a grant arrives; the settings go out when the
// grant is seen and at the next two ticks until a good result arrives; the sixth tick judges.
class CSetupExchange {
public:
    enum Read { READ_GRANT, READ_RESULT, READ_NONE };
    enum Step {
        STEP_REQUEST,        // send the request again
        STEP_SEND_SETTINGS,  // the grant is seen: send the settings (first time)
        STEP_RESEND,         // send the settings again
        STEP_END,            // the attempt ends with `message`, `success`
    };
    struct Outcome {
        Step step;
        unsigned message = 0;
        bool success = false;
    };

    void reset();
    // Which answer a datagram that arrives now is read as.
    Read readWanted() const;
    void setGranted(bool granted) { m_granted = granted; }
    void setResult(bool accepted, int code) {
        m_accepted = accepted;
        m_resultCode = code;
    }
    Outcome tick();

    int ticks() const { return m_ticks; }
    bool granted() const { return m_granted; }
    bool accepted() const { return m_accepted; }
    int resultCode() const { return m_resultCode; }

private:
    int m_ticks = 0;
    bool m_granted = false;
    bool m_accepted = false;
    int m_resultCode = -1;
};

// Tries of the wait for a restarted appliance.
inline constexpr int kRestartTries = 17;
// The wait's status: the restart text and one "." per failed try.
std::string restartWaitText(const std::string& base, int failedTries);

// The local-number digits of the telephone page, 0 to 9.
using FollowDigits = std::array<bool, 10>;
// From the appliance's value "755(2|8)": the digits between the first "(" and the next ")";
// all ten when there are none.
FollowDigits followDigits(const std::string& value);
// The value for the checked digits: empty for all or none, else the area code and the digits
// joined with "|" in parentheses.
std::string followValue(const std::string& areaCode, const FollowDigits& digits);

}  // namespace fax::setup
