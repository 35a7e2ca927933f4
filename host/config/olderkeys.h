/*
 * Turns the names of older settings keys into row numbers, at compile time where the name is a
 * constant, and holds what is fixed for each row. Callers keep their values in arrays indexed by
 * that row number, so a row's position is the link between a table and the stored texts. The two
 * defining macros at the end build getters and setters that look the row up once and hand it to
 * readKey or writeKey of the class that uses them. A name without a row gives -1 throughout, and
 * the caller has to handle that before it indexes anything.
 */
#pragma once
// The keys of appliances before server version 010401, which keep their settings in text files:
// config, fax.conf and hfaxd.conf for the appliance, one "config.tty*" file per port. Each row
// names the key, its default, whether its value is written in double quotes and whether a
// change of it needs a restart of the fax service. Keys compare exactly.

#include <string_view>

namespace fax::config::older {

// The values index kSeparators and kFileNames, so the three must keep the same order and length.
// HFAXD_CONF, for example, is 2 and picks ':' and "hfaxd.conf", while FAX_CONF is 1 and picks '='
// and "fax.conf".
enum KeyFile { CONFIG = 0, FAX_CONF = 1, HFAXD_CONF = 2 };

// The separator of a key line in each file.
inline constexpr char kSeparators[] = {':', '=', ':'};
// In the order of KeyFile. These are bare names without a directory.
inline constexpr const char* kFileNames[] = {"config", "fax.conf", "hfaxd.conf"};

// One setting of the appliance as a whole. The row carries no number of its own: globalIndex gives
// its position in kGlobalKeys, so moving a row changes its number for every user of the table.
struct GlobalKey {
    // Unique within the table, since globalIndex stops at the first match and a second row of the
    // same name would never be found.
    const char* key;
    // A KeyFile value held as an int, so it must stay within 0 to 2 to index the two arrays above.
    int file;
    // Kept as text even for numbers and switches, such as "4559" or "no"; the kind type of an
    // operation does the conversion.
    const char* value;  // default
    bool quoted;
    bool restart;
};

// These letters fill the two bool columns of the tables by position: first Q or N for quoted, then
// R or N for restart. Q and R are both true, so the compiler does not notice when they are
// swapped, and only the column decides the meaning.
inline constexpr bool Q = true;   // quoted
// In the second bool column only. The row of ControlPort reads N, R: its value stands without
// quotes and a change of it needs the restart.
inline constexpr bool R = true;   // restart
// Serves both columns. PHONELEN has N, N: no quotes and no restart.
inline constexpr bool N = false;  // not quoted, no restart

// clang-format off
inline constexpr GlobalKey kGlobalKeys[] = {
    {"CountryCode",           CONFIG,     "86",                 Q, R},
    {"AreaCode",              CONFIG,     "",                   Q, R},
    {"LongDistancePrefix",    CONFIG,     "0",                  Q, R},
    {"InternationalPrefix",   CONFIG,     "00",                 Q, R},
    {"AreaDistCode",          CONFIG,     "",                   Q, R},
    {"FAXCAPLANG",            FAX_CONF,   "zh_CN zh_TW en_US",  Q, N},
    {"PHONELEN",              FAX_CONF,   "0",                  N, N},
    {"LANG",                  FAX_CONF,   "zh_CN",              Q, N},
    {"HOSTNAME",              FAX_CONF,   "fax",                Q, R},
    {"ETHIP",                 FAX_CONF,   "",                   Q, R},
    {"ETHMASK",               FAX_CONF,   "",                   Q, R},
    {"ETHBROADCAST",          FAX_CONF,   "",                   Q, R},
    {"ETHGATEWAY",            FAX_CONF,   "",                   Q, R},
    {"ETHNAMESERVER1",        FAX_CONF,   "",                   Q, R},
    {"ETHNAMESERVER2",        FAX_CONF,   "",                   Q, R},
    {"MAILENABLE",            FAX_CONF,   "no",                 Q, N},
    {"MAILFROM",              FAX_CONF,   "",                   Q, N},
    {"MAILSMTP",              FAX_CONF,   "",                   Q, N},
    {"SMTPUSER",              FAX_CONF,   "",                   Q, N},
    {"SMTPPASSWORD",          FAX_CONF,   "",                   Q, N},
    {"NOTIFY_FAXMASTER",      FAX_CONF,   "",                   Q, N},
    {"NOTIFY_WEDGED",         FAX_CONF,   "",                   Q, N},
    {"ARCHIVEDAY",            FAX_CONF,   "",                   N, N},
    {"ARCHIVEMETHOD",         FAX_CONF,   "",                   N, N},
    {"ARCHIVETFTP",           FAX_CONF,   "",                   Q, N},
    {"ARCHIVETFTPDIR",        FAX_CONF,   "",                   Q, N},
    {"ARCHIVEFTP",            FAX_CONF,   "",                   Q, N},
    {"ARCHIVEFTPUSER",        FAX_CONF,   "",                   Q, N},
    {"ARCHIVEFTPPASSWORD",    FAX_CONF,   "",                   Q, N},
    {"ARCHIVEFTPDIR",         FAX_CONF,   "",                   Q, N},
    {"UPDATEFTP",             FAX_CONF,   "",                   Q, N},
    {"UPDATEVERSION",         FAX_CONF,   "",                   Q, N},
    {"UPDATEFILE",            FAX_CONF,   "",                   Q, N},
    {"ControlPort",           FAX_CONF,   "4559",               N, R},
    {"HttpPort",              FAX_CONF,   "80",                 N, R},
    {"DataPortBegin",         FAX_CONF,   "4560",               N, R},
    {"DataPortEnd",           FAX_CONF,   "4860",               N, R},
    {"TIMESRVENABLE",         FAX_CONF,   "no",                 Q, R},
    {"TIMESERVER1",           FAX_CONF,   "0.pool.ntp.org",     Q, R},
    {"TIMESERVER2",           FAX_CONF,   "1.pool.ntp.org",     Q, R},
    {"TIMEZONE",              FAX_CONF,   "1200",               Q, R},
    {"SendRouteCap",          CONFIG,     "",                   Q, N},
    {"SendRoute",             CONFIG,     "",                   Q, R},
    {"IPIgnoreDialRight",     CONFIG,     "yes",                N, R},
    {"IPRoutePort",           CONFIG,     "4559",               N, R},
    {"IPIgnoreMaxDials",      CONFIG,     "0",                  N, R},
    {"IPIgnoreNumberTime",    CONFIG,     ",,,,,,,,",           Q, R},
    {"TriggerTracing",        CONFIG,     "0",                  N, R},
    {"accountserver",         FAX_CONF,   "",                   Q, R},
    {"accountport",           FAX_CONF,   "5566",               N, R},
    {"ScanSendUser",          CONFIG,     "0",                  Q, N},
    {"ScanSendTimer",         CONFIG,     "30",                 N, N},
    {"ScanSendFDFormat",      CONFIG,     "%[^_]_%[^_]",        Q, N},
    {"ScanSendSDFormat",      CONFIG,     "%[^*]*%[^*]",        Q, N},
    {"ScanSendPause",         CONFIG,     "#",                  Q, N},
    {"ScanSendSubaddr",       CONFIG,     "",                   Q, N},
    {"AuthType",              HFAXD_CONF, "",                   Q, R},
    {"AuthLDAPURI",           HFAXD_CONF, "",                   Q, R},
    {"AuthLDAPBase",          HFAXD_CONF, "",                   Q, R},
    {"AuthLDAPBindDN",        HFAXD_CONF, "",                   Q, R},
    {"AuthLDAPBindPw",        HFAXD_CONF, "",                   Q, R},
    {"AuthLDAPDumpFilter",    HFAXD_CONF, "",                   Q, R},
    {"AuthLDAPMapLogin",      HFAXD_CONF, "",                   Q, R},
    {"AuthLDAPMapName",       HFAXD_CONF, "",                   Q, R},
    {"AuthLDAPMapMail",       HFAXD_CONF, "",                   Q, R},
    {"AuthLDAPMapExtension",  HFAXD_CONF, "",                   Q, R},
    {"AuthLDAPMapMember",     HFAXD_CONF, "",                   Q, R},
    {"AuthLDAPPAMBase",       HFAXD_CONF, "",                   Q, R},
    {"AuthLDAPExtensionSep",  HFAXD_CONF, "",                   Q, R},
    {"AuthLDAPType",          HFAXD_CONF, "ADS",                Q, R},
    {"MFPSubaddrSep",         HFAXD_CONF, ",,,,,,,,",           Q, R},
    {"MFPDirLSMethod",        HFAXD_CONF, "now",                Q, R},
    {"MFPDirLSCount",         HFAXD_CONF, "14",                 Q, R},
};
// clang-format on

// Port types of the older generation by the port's ModemName: "T38" 2 (IP fax), "CONEXANT" 1,
// "CONEXANTV3" 4, "ORVX34" 8, any other 1. Type sets of the port keys, as masks.
enum PortTypes { ALL_TYPES = 15, MODEM_TYPES = 13, CALLER_ID_TYPES = 12, IP_TYPES = 2 };

// One setting of a single port. Unlike GlobalKey it names no file, because all keys of a port
// stand in that port's own file, and it adds the port types that carry the key.
struct PortKey {
    // Matched by portIndex against keys read from a port's file as well as against names in the
    // code, so the spelling must be exactly that of the file.
    const char* key;
    // CPortConfigData::load gives each key this text before it reads the file. A key of the port's
    // type that the file lacks is therefore added with this default at the next save, unless it
    // was set in between.
    const char* value;  // default
    // Decides two things in CPortConfigData::save: whether keyLine puts the value in double
    // quotes, and whether checkValue refuses a double quote inside it. A quoted row does not take
    // one, an unquoted row does.
    bool quoted;
    // Looked at only when the row's line is replaced or added by a save, so an unchanged key never
    // asks for a restart.
    bool restart;
    // A mask of the type bits 1, 2, 4 and 8, tested with a bitwise and. ExternalDialPrefix has 13
    // (1 + 4 + 8): for an IP port 13 & 2 is 0 and the key is not written, for type 4 the result is
    // 4 and it is.
    int types;  // written only to ports of these types
};

// The default of TagLineFormat. The percent sequences, doubled ones included, are stored as they
// stand: load copies this text and nothing here formats it. The row is quoted, so the text must
// hold no double quote.
inline constexpr char kTagLine[] =
    "Sender:%%l %%s  Receiver:%%r | | %Y.%m.%d %H:%M:%S page%%P total%%T";

// clang-format off
inline constexpr PortKey kPortKeys[] = {
    {"CountryCode",             "86",         Q, R, ALL_TYPES},
    {"AreaCode",                "",           Q, R, ALL_TYPES},
    {"FAXNumber",               "",           Q, R, ALL_TYPES},
    {"LongDistancePrefix",      "0",          Q, R, ALL_TYPES},
    {"InternationalPrefix",     "00",         Q, R, ALL_TYPES},
    {"ExternalDialPrefix",      "",           Q, R, MODEM_TYPES},
    {"InternalDialPrefix",      "",           Q, R, MODEM_TYPES},
    {"InternalDigit",           "0",          N, R, MODEM_TYPES},
    {"LongDistanceDialPrefix",  "",           Q, R, MODEM_TYPES},
    {"InternationalDialPrefix", "",           Q, R, MODEM_TYPES},
    {"RecvFileMode",            "0660",       N, R, ALL_TYPES},
    {"RecvFileMaster",          "admin",      Q, R, ALL_TYPES},
    {"RecvRouteCap",            "",           Q, N, ALL_TYPES},
    {"RecvFileRoute",           "",           Q, N, ALL_TYPES},
    {"QualifyPWD",              "",           Q, R, ALL_TYPES},
    {"AnswerVoiceMode",         "0x0000",     Q, R, ALL_TYPES},
    {"ModemToneCmd",            "T",          Q, N, MODEM_TYPES},
    {"ModemTonePrefix",         "T",          Q, N, MODEM_TYPES},
    {"IgnoreDialRule",          "no",         N, R, MODEM_TYPES},
    {"CIDType",                 "FSK",        Q, R, CALLER_ID_TYPES},
    {"AreaDistCode",            "",           Q, R, MODEM_TYPES},
    {"RingsBeforeAnswer",       "2",          N, R, ALL_TYPES},
    {"BatchRecvs",              "no",         N, R, ALL_TYPES},
    {"LocalIdentifier",         "",           Q, R, ALL_TYPES},
    {"TagLineFormat",           kTagLine,     Q, R, ALL_TYPES},
    {"TailLineFormat",          "",           Q, R, ALL_TYPES},
    {"MaxRecvPages",            "25",         N, R, ALL_TYPES},
    {"ModemName",               "CONEXANT",   Q, N, ALL_TYPES},
    {"ModemPort",               "fport0",     Q, N, ALL_TYPES},
    {"ModemRate",               "19200",      N, R, ALL_TYPES},
    {"Class1ECMSupport",        "yes",        N, R, ALL_TYPES},
    {"Class1RMQueryCmd",        "AT+FRM=?",   Q, R, ALL_TYPES},
    {"Class1TMQueryCmd",        "AT+FTM=?",   Q, R, ALL_TYPES},
    {"ModemReadyState",         "R",          Q, R, ALL_TYPES},
    {"ModemPriority",           "255",        N, R, ALL_TYPES},
    {"AnswerRotary",            "extern",     Q, R, MODEM_TYPES},
    {"AnswerServiceRecord",     "no",         Q, R, MODEM_TYPES},
    {"AnswerServiceData",       "no",         Q, R, MODEM_TYPES},
    {"DialRotary",              "extern",     Q, R, MODEM_TYPES},
    {"JobReqBusy",              "180",        N, R, ALL_TYPES},
    {"JobReqDataConn",          "300",        N, R, ALL_TYPES},
    {"JobReqNoAnswer",          "300",        N, R, ALL_TYPES},
    {"JobReqNoCarrier",         "300",        N, R, ALL_TYPES},
    {"JobReqNoFCon",            "300",        N, R, ALL_TYPES},
    {"JobReqOther",             "300",        N, R, ALL_TYPES},
    {"JobReqProto",             "60",         N, R, ALL_TYPES},
    {"ModemRegServer",          "",           Q, R, IP_TYPES},
    {"ModemRegDomain",          "",           Q, R, IP_TYPES},
    {"ModemRegPassword",        "",           Q, R, IP_TYPES},
    {"ModemStunServer",         "",           Q, R, IP_TYPES},
    {"ModemNatAddress",         "",           Q, R, IP_TYPES},
    {"ModemControlPort",        "5060",       N, R, IP_TYPES},
    {"ModemNatControlPort",     "5060",       N, R, IP_TYPES},
    {"ModemDataPort",           "5061",       N, R, IP_TYPES},
    {"ModemNatDataPort",        "5061",       N, R, IP_TYPES},
    {"ModemNatType",            "direct",     Q, R, IP_TYPES},
    {"ModemUPNPServer",         "",           Q, R, IP_TYPES},
};
// clang-format on

inline constexpr int kGlobalCount = static_cast<int>(std::size(kGlobalKeys));
// CPortConfigData sizes its arrays of texts by this count, so they grow and shrink with the table.
inline constexpr int kPortCount = static_cast<int>(std::size(kPortKeys));
// Stops the build when a row is added or removed and this number is not changed with it.
static_assert(kPortCount == 57);

// Row of a global key; -1 for a key the older generation does not keep. NOTIFY_RECVMASTER reads
// the text of NOTIFY_FAXMASTER.
constexpr int globalIndex(std::string_view key) {
    // The name has to be exchanged before the search, because the table has no row of its own for
    // it and the loop would end in -1. Both names then give row 20, so a value written under one
    // is read under the other.
    if (key == "NOTIFY_RECVMASTER")
        key = "NOTIFY_FAXMASTER";
    // A plain search from the top. string_view compares length and characters, so "countrycode"
    // does not find "CountryCode".
    for (int i = 0; i < kGlobalCount; ++i)
        if (key == kGlobalKeys[i].key)
            return i;
    // Not a usable index: a caller must test for it before it reaches into an array.
    return -1;
}

// Used at compile time by the generated operations and at run time for the keys found in a file.
// Row numbers of the two tables must not be mixed: AreaDistCode is row 4 in kGlobalKeys and row 20
// here.
constexpr int portIndex(std::string_view key) {
    // There is no second name for a port key, so the key is searched for as given.
    for (int i = 0; i < kPortCount; ++i)
        if (key == kPortKeys[i].key)
            return i;
    // Ends here for keys in a port's file that the table does not know; load then leaves them
    // alone.
    return -1;
}

// What the operations of a key the older generation does not keep answer: the retry limits
// of the older fax service, 0 for every other number.
constexpr int fixedNumber(std::string_view key) {
    // These keys have no row to read a text from, so the number comes straight from the name,
    // compared with regard to case.
    if (key == "Killtime")
        return 5;
    // Smaller than MaxTries, and independent of it: neither value is derived from the other.
    if (key == "MaxDials")
        return 2;
    if (key == "MaxTries")
        return 3;
    // Also the answer for a misspelt name, so a 0 does not tell whether the key was known.
    return 0;
}

}  // namespace fax::config::older

// Plain operations of the older settings classes, made from the table's operation rows: the
// key's row is looked up by name once, at compile time.
#define FAX_OLDER_DEFINE_GET(operation, kind, key, lookup) \
    kind::Get operation() const override {                 \
        static constexpr int row = lookup(key);            \
        return readKey<kind>(row, key);                    \
    }
// The lookup must be constexpr, since row is a compile-time constant. A key without a row still
// compiles and passes -1 to writeKey, which has to ignore it; in CPortConfigData such a setter
// changes nothing.
#define FAX_OLDER_DEFINE_SET(operation, kind, key, lookup) \
    void operation(kind::Set value) override {             \
        static constexpr int row = lookup(key);            \
        writeKey<kind>(row, value);                        \
    }
