#pragma once
// Declarations of the server link shared with the client: the appliance finder and the first
// network set-up of a new appliance, the modem actions, and an appliance's settings with the
// records of its rule and plug-in tables.

#include <string>
#include <vector>

#include "oledatetime.h"

// How the settings operations of the key table (ifaxhostparams.h) take and give their values.
namespace fax::hostparams {
struct TEXT {
    using Get = std::string;
    using Set = const std::string&;
};
struct INT {
    using Get = int;
    using Set = int;
};
struct FLAG {
    using Get = bool;
    using Set = bool;
};
struct FLAG_UNLESS_NO : FLAG {};
struct NOTIFY_REQUEUE : INT {};
struct NOTIFY_ERRORS : INT {};
struct SPECIAL {};  // no plain operation

namespace global {
#define FAX_GLOBAL_KEY(key, kind, plugins, version) using key = kind;
#include "ifaxhostparams.h"
}  // namespace global
namespace port {
#define FAX_PORT_KEY(key, kind, portKinds, readOnly, version) using key = kind;
#include "ifaxhostparams.h"
}  // namespace port
}  // namespace fax::hostparams

#define FAX_HOSTPARAM_DECLARE_GET(operation, kind) virtual kind::Get operation() const = 0;
#define FAX_HOSTPARAM_DECLARE_SET(operation, kind) virtual void operation(kind::Set value) = 0;

class IFaxHost {
public:
    enum ENUM_MODEM_ACTION {
        MODEM_ENABLE = 0,
        MODEM_DISABLE = 1,
        MODEM_ANSWER = 2,
    };

    // Message with which a watcher reports that the finder's socket has a datagram.
    static constexpr unsigned MSG_FINDER_READY = 2023;

    // Stands in for the window that a socket's readiness is posted to: the client maps the
    // descriptor onto its event loop and calls the finder's read operations when it is
    // readable. Borrowed; the finder calls unwatchSocket before it closes the descriptor.
    class ISocketWatch {
    public:
        virtual void watchSocket(int descriptor, unsigned message) = 0;
        virtual void unwatchSocket(int descriptor) = 0;

    protected:
        ~ISocketWatch() = default;
    };

    // Discovery of appliances on the local network over UDP. Single-threaded.
    class IServerFinder {
    public:
        virtual ~IServerFinder() = default;
        // Replaces the socket of an earlier start with a new one bound to the local address
        // (all addresses when empty) and hands it to the watcher (may be null: then the
        // caller polls).
        virtual void start(ISocketWatch* watcher, const std::string& localAddress) = 0;
        // Broadcasts "PING" with its two blanks.
        virtual void ping() = 0;
        // One datagram; TRUE for an announcement, with its sender and its first word.
        virtual bool readAnnouncement(std::string& sender, std::string& word) = 0;
    };

    // First network set-up of a new appliance, on the same socket as the finder.
    class IServerSetup {
    public:
        // Deletes the whole finder.
        virtual ~IServerSetup() = default;
        virtual void start(ISocketWatch* watcher, const std::string& localAddress) = 0;
        // Keeps the id and broadcasts the request.
        virtual void requestSetup(const std::string& requestId) = 0;
        // One datagram; TRUE for the grant of the kept request, whose token is then kept.
        virtual bool readGrant(std::string& text) = 0;
        // One datagram; TRUE only for the kept request's result with code 0. The code read, or
        // -1 when none could be read.
        virtual bool readResult(int& code) = 0;
        // Broadcasts the settings with the kept grant token.
        virtual void sendSettings(const std::string& v1, const std::string& v2,
                                  const std::string& v3, const std::string& v4,
                                  const std::string& v5, const std::string& v6) = 0;
    };

    // Records of the rule and plug-in tables. Each is a plain value with a virtual destructor;
    // a record put into a table of GLOBAL_PARAM belongs to the configuration data from then on.

    // One rule line: caller, number, user or password rules, forwarding and routing rules.
    class CTRLS_PARAM {
    public:
        virtual ~CTRLS_PARAM() = default;
        std::string key;
        std::string value;
        int allExcept = 0;  // 1: the user list of a number-user or user-port rule is negated
    };

    // A backup job: what to back up and the local files that receive the archive and the
    // appliance's log. Made and owned by the caller.
    class BACKUP_PARAM {
    public:
        virtual ~BACKUP_PARAM() = default;
        int kind = 0;  // 0 configuration, 1 users, 2 fax data, 3 logs
        std::string archivePath;
        std::string logPath;
    };

    // One voice prompt of a voice-prompt package.
    struct VOICE_FILE_DATA {
        int prompt = 0;      // 0 "fax_zh", 1 "dial_zh", 2 "record_zh", 3 "pass_zh"
        std::string source;  // local wave file; empty: remove the prompt from the appliance
        std::string port;    // "any" for all ports, else the port's name
    };

    // An upgrade job. Without a package path the voice files are packed into one, whose path
    // the job fills in. Made and owned by the caller.
    class UPGRADE_PARAM {
    public:
        virtual ~UPGRADE_PARAM() = default;
        std::vector<VOICE_FILE_DATA> voiceFiles;
        std::string packagePath;
        std::string logPath;
    };

    // A port group: its name and its port pattern ("M.*" all fax ports).
    class MODEMGROUP_DATA {
    public:
        virtual ~MODEMGROUP_DATA() = default;
        std::string name;
        std::string members;
    };

    class SCAN_PLUGIN_SDNUMBER_PARAM {
    public:
        virtual ~SCAN_PLUGIN_SDNUMBER_PARAM() = default;
        std::string directory;
        std::string number;
        std::string description;
    };

    class PRINT_PLUGIN_CONFIG_PARAM {
    public:
        virtual ~PRINT_PLUGIN_CONFIG_PARAM() = default;
        std::string name;
        std::string type;
        std::string address;
        std::string protocol;
        std::string options;
    };

    // A print or store rule. State bits of send rules: 1 done, 2 failed, 4 rejected, 8 blocked,
    // 0x10 requeued, 0x20 removed, 0x40 killed, 0x80 timed out; of receive rules: 1 received,
    // 2 distributed. Days: Monday 1 ... Sunday 0x40. A window from 00:00 to 00:00 is the whole
    // day; only hour and minute of the times count.
    class PLUGIN_USERCTRL_PARAM {
    public:
        virtual ~PLUGIN_USERCTRL_PARAM() = default;
        int states = 0;
        int allExcept = 0;
        int allUsers = 0;
        std::vector<int> users;
        int days = 0;
        int everyDay = 0;
        COleDateTime startTime;
        COleDateTime endTime;
        std::string target;
    };

    // kind "auser", "user", "drole", "role" or "group"; third only for the two role kinds.
    class AUTHLDAPCUSTOM_PLUGIN_CONFIG_PARAM {
    public:
        virtual ~AUTHLDAPCUSTOM_PLUGIN_CONFIG_PARAM() = default;
        std::string kind;
        std::string first;
        std::string second;
        std::string third;
    };

    class STORE_PLUGIN_CONFIG_PARAM {
    public:
        virtual ~STORE_PLUGIN_CONFIG_PARAM() = default;
        std::string name;
        std::string type;
        std::string address;  // may itself hold colons
    };

    // A time switch: a port (receive rejection) or a number (send control) and its schedule.
    class RecvSendSwitchTime_CONFIG_PARAM {
    public:
        virtual ~RecvSendSwitchTime_CONFIG_PARAM() = default;
        std::string value;
        int days = 0;  // 0x7f every day
        COleDateTime startTime;
        COleDateTime endTime;
    };

    class MFPDevice_CONFIG_PARAM {
    public:
        virtual ~MFPDevice_CONFIG_PARAM() = default;
        std::string deviceSerial;
        std::string authMode;
        std::string userName;
        std::string userPassword;
    };

    class EVENT_CONFIG_PARAM {
    public:
        virtual ~EVENT_CONFIG_PARAM() = default;
        std::string outputType;
        std::string outputAddress;
    };

    // The plug-in tables. Destroying this frees the vectors, not the records.
    class VEC_PLUGIN_DATA {
    public:
        virtual ~VEC_PLUGIN_DATA() = default;
        std::vector<PRINT_PLUGIN_CONFIG_PARAM*> printers;
        std::vector<PLUGIN_USERCTRL_PARAM*> recvPrintRules;
        std::vector<PLUGIN_USERCTRL_PARAM*> sendPrintRules;
        std::vector<SCAN_PLUGIN_SDNUMBER_PARAM*> scanSpeedDials;
        std::vector<MFPDevice_CONFIG_PARAM*> mfpDevices;
        std::vector<STORE_PLUGIN_CONFIG_PARAM*> stores;
        std::vector<PLUGIN_USERCTRL_PARAM*> recvStoreRules;
        std::vector<PLUGIN_USERCTRL_PARAM*> sendStoreRules;
        std::vector<AUTHLDAPCUSTOM_PLUGIN_CONFIG_PARAM*> ldapMappings;
        std::vector<EVENT_CONFIG_PARAM*> eventOutputs;
    };

    // The time switches. Destroying this frees the vectors, not the records.
    class SENDRECV_SWITCH_DATA {
    public:
        virtual ~SENDRECV_SWITCH_DATA() = default;
        std::vector<RecvSendSwitchTime_CONFIG_PARAM*> recvRejectTimes;
        std::vector<RecvSendSwitchTime_CONFIG_PARAM*> sendControlTimes;
    };

    // One fax port (modem) or IP port of an appliance: one operation per key, in the order of
    // the key table. Kinds by ModemName: "T38" 2 (IP port), "CONEXANT" 1, "CONEXANTV3" 4,
    // "ORVX34" 8, any other 1.
    class PORT_PARAM {
    public:
        virtual ~PORT_PARAM() = default;
#define FAX_PORT_OP(operation, access, key) \
    FAX_HOSTPARAM_DECLARE_##access(operation, fax::hostparams::port::key)
#define FAX_PORT_SPECIAL(result, operation, parameters, qualifier) \
    virtual result operation parameters qualifier = 0;
#include "ifaxhostparams.h"
    };

    // One appliance's settings: one operation per key, in the order of the key table, and the
    // rule and plug-in tables. The records in the tables belong to the configuration data that
    // made this object: a caller that appends a record gives it away, one that removes a record
    // takes it over. Destroying this base alone frees the vectors, not the records.
    class GLOBAL_PARAM {
    public:
        GLOBAL_PARAM() = default;
        GLOBAL_PARAM(const GLOBAL_PARAM&) = delete;
        GLOBAL_PARAM& operator=(const GLOBAL_PARAM&) = delete;
        virtual ~GLOBAL_PARAM() = default;
#define FAX_GLOBAL_OP(operation, access, key) \
    FAX_HOSTPARAM_DECLARE_##access(operation, fax::hostparams::global::key)
#define FAX_GLOBAL_SPECIAL(result, operation, parameters, qualifier) \
    virtual result operation parameters qualifier = 0;
#include "ifaxhostparams.h"

        std::vector<PORT_PARAM*> ports;  // the fax ports, then the IP ports
        std::vector<MODEMGROUP_DATA*> modemGroups;
        std::vector<CTRLS_PARAM*> recvCidNumberRules;
        std::vector<CTRLS_PARAM*> recvCidNameRules;
        std::vector<CTRLS_PARAM*> recvCsidRules;
        std::vector<CTRLS_PARAM*> recvRejectRules;
        std::vector<CTRLS_PARAM*> passRules;
        std::vector<CTRLS_PARAM*> recv2SendRules;
        std::vector<CTRLS_PARAM*> ipRouteRules;
        VEC_PLUGIN_DATA plugins;
        SENDRECV_SWITCH_DATA switchTimes;
        std::vector<CTRLS_PARAM*> numberPortRules;
        std::vector<CTRLS_PARAM*> numberUserRules;
        std::vector<CTRLS_PARAM*> numberPasswdRules;
        std::vector<CTRLS_PARAM*> userPortRules;
    };
};

#undef FAX_HOSTPARAM_DECLARE_GET
#undef FAX_HOSTPARAM_DECLARE_SET
