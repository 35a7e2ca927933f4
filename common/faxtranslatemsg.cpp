/*
 * Turns status phrases, job state numbers and network error numbers of a fax system into display
 * text loaded from string resources. Constant tables pair a resource id with a key phrase or an
 * error number, and they are the only data the functions here share. The phrase functions trim the
 * caller's string in place, stop if nothing is left, and pass it with a table to a prefix or
 * whole-string lookup, which overwrites it on a match and otherwise leaves it alone. A send state
 * is used directly as a row index, while a network error is searched by number and returned as a
 * new string.
 */
#include "common/faxtranslatemsg.h"

#include <iterator>
#include <string_view>

#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

// Works in place on the caller's string. Both lookups compare from the first byte, so a leading
// blank would defeat every key; the functions that receive a phrase call this before anything
// else. The caller's string therefore stays trimmed even when no row matches.
void trim(std::string& text) {
    text = fax::text::trim(text, fax::text::kSpaces);
}

}  // namespace

// Status reasons of a job. Keys that begin with an earlier key never match (first row wins).
const CFaxTranslateMsg::_FAX_LANG_CONVERT_INFO CFaxTranslateMsg::defFaxSendErrStatus[154] = {
    {1070, "300x300"},                                                        // 1
    {1071, "After +FDR"},                                                     // 2
    {1072, "Bad CRC"},                                                        // 3
    {1073, "Batching"},                                                       // 4
    {1074, "Busy signal"},                                                    // 5
    {1075, "Blacklisted"},                                                    // 6
    {1076, "Call aborted"},                                                   // 7
    {1077, "Can not continue"},                                               // 8
    {1078, "Can not open"},                                                   // 9
    {1079, "Cannot send: +FMINSP"},                                           // 10
    {1080, "Cannot send: remote"},                                            // 11
    {1081, "Cannot synchronize"},                                             // 12
    {1082, "Carrier established"},                                            // 13
    {1083, "Client does not support"},                                        // 14
    {1084, "Client does not support"},                                        // 15
    {1085, "Communication failure during Phase B/C"},                         // 16
    {1086, "Communication failure during Phase B/C (modem protocol botch)"},  // 17
    {1087, "COMREC error"},                                                   // 18
    {1088, "COMREC error in"},                                                // 19
    {1089, "COMREC invalid command"},                                         // 20
    {1090, "COMREC invalid post-page"},                                       // 21
    {1091, "COMREC invalid response received"},                               // 22
    {1092, "COMREC invalid response received to CTC."},                       // 23
    {1093, "COMREC invalid response received to EOR."},                       // 24
    {1094, "COMREC invalid response received to PPS."},                       // 25
    {1095, "COMREC invalid response received to RR."},                        // 26
    {1096, "COMREC invalid response to repeated PPR received"},               // 27
    {1097, "COMREC received DCN"},                                            // 28
    {1098, "Converted document"},                                             // 29
    {1099, "Could not fork"},                                                 // 30
    {1100, "Could not reopen"},                                               // 31
    {1101, "Data connection"},                                                // 32
    {1102, "DCE to DTE buffer"},                                              // 33
    {1103, "DCS sent 3"},                                                     // 34
    {1104, "DIS/DTC received 3"},                                             // 35
    {1105, "Document is not in a Group"},                                     // 36
    {1106, "Document was encoded with 2DMMR"},                                // 37
    {1107, "Document was encoded with 2DMR"},                                 // 38
    {1108, "DTC received when"},                                              // 39
    {1109, "DTE to DCE data"},                                                // 40
    {1110, "ECM page received"},                                              // 41
    {1111, "ERROR: Unknown status"},                                          // 42
    {1112, "External getty"},                                                 // 43
    {1113, "Failed to find unused"},                                          // 44
    {1114, "Failed to properly detect"},                                      // 45
    {1115, "Failed to properly open control"},                                // 46
    {1116, "Failed to properly open V.34 control"},                           // 47
    {1117, "Failed to properly open V.34 primary"},                           // 48
    {1118, "Failure to raise V.21"},                                          // 49
    {1119, "Failure to receive silence."},                                    // 50
    {1003, "Failure to train at"},                                            // 51
    {1120, "Failure to train modems"},                                        // 52
    {1121, "Failure to train remote"},                                        // 53
    {1122, "Failure to transmit clean"},                                      // 54
    {1123, "Fax protocol error (command"},                                    // 55
    {1124, "Fax protocol error (unknown"},                                    // 56
    {1125, "+FK aborted"},                                                    // 57
    {1126, "+Format conversion"},                                             // 58
    {1127, "Glare"},                                                          // 59
    {1128, "High resolution"},                                                // 60
    {1129, "Hyperfine resolution"},                                           // 61
    {1130, "Image conversion error"},                                         // 62
    {1131, "Image error, line"},                                              // 63
    {1132, "Image error, page"},                                              // 64
    {1133, "Image error, wrong"},                                             // 65
    {1134, "In Polling Phase B"},                                             // 66
    {1135, "Invalid dialing"},                                                // 67
    {1136, "Invalid response to EOM"},                                        // 68
    {1137, "Invalid response to EOP"},                                        // 69
    {1138, "Invalid response to MPS"},                                        // 70
    {1139, "Login failed"},                                                   // 71
    {1140, "Maximum receive page"},                                           // 72
    {1141, "Message block not acknowledged"},                                 // 73
    {1142, "Message block transmit"},                                         // 74
    {1143, "Missing EOL"},                                                    // 75
    {1144, "Missing EOL"},                                                    // 76
    {1145, "Modem does not support document page length"},                    // 77
    {1146, "Modem does not support document page width"},                     // 78
    {1147, "Modem does not support negotiated min"},                          // 79
    {1148, "Modem does not support negotiated signalling"},                   // 80
    {1149, "Modem protocol error"},                                           // 81
    {1150, "No answer (T.30"},                                                // 82
    {1151, "No answer from remote"},                                          // 83
    {1152, "No carrier detected"},                                            // 84
    {1153, "No initial ID"},                                                  // 85
    {1154, "No local dialtone"},                                              // 86
    {1155, "No loop current"},                                                // 87
    {1156, "No response to CTC"},                                             // 88
    {1157, "No response to EOM"},                                             // 89
    {1158, "No response to EOM"},                                             // 90
    {1159, "No response to EOP"},                                             // 91
    {1160, "No response to EOP"},                                             // 92
    {1161, "No response to EOR"},                                             // 93
    {1162, "No response to MPS"},                                             // 94
    {1163, "No response to MPS"},                                             // 95
    {1164, "No response to PPM"},                                             // 96
    {1165, "No response to PPS"},                                             // 97
    {1166, "No response to RNR"},                                             // 98
    {1167, "No response to RR"},                                              // 99
    {1168, "Normal and proper end of connection"},                            // 100
    {1169, "Paging central rejected"},                                        // 101
    {1170, "polling identifer"},                                              // 102
    {1171, "polling password"},                                               // 103
    {1172, "Problem reading document"},                                       // 104
    {1173, "Procedure interrupt (operator"},                                  // 105
    {1174, "Procedure interrupt received"},                                   // 106
    {1175, "Protocol failure: paging"},                                       // 107
    {1176, "Protocol failure: timeout"},                                      // 108
    {1177, "Receive aborted"},                                                // 109
    {1178, "Received invalid CTC"},                                           // 110
    {1179, "Received premature"},                                             // 111
    {1180, "Receiver flow control"},                                          // 112
    {1181, "Remote cannot be polled"},                                        // 113
    {1182, "Remote cannot receive"},                                          // 114
    {1183, "Remote fax disconnected"},                                        // 115
    {1184, "Remote has no T.4"},                                              // 116
    {1185, "Remote station cannot receive"},                                  // 117
    {1186, "Ringback detected, no answer (timeout)"},                         // 118
    {1187, "Ringback detected, no answer without CED"},                       // 119
    {1188, "Ring detected without"},                                          // 120
    {1189, "Ring detect without"},                                            // 121
    {1190, "RSPREC error/got DCN"},                                           // 122
    {1191, "RSPREC error/got EOT"},                                           // 123
    {1192, "RSPREC invalid response"},                                        // 124
    {1193, "selective polling address"},                                      // 125
    {1194, "Stop and wait failure"},                                          // 126
    {1195, "Superfine resolution"},                                           // 127
    {1196, "T.30 T1 timeout"},                                                // 128
    {1197, "T.30 T2 timeout, expected page"},                                 // 129
    {1198, "T.30 T2 timeout, expected signal"},                               // 130
    {1199, "Unable to continue after PIN"},                                   // 131
    {1200, "Unable to continue after PIN"},                                   // 132
    {1201, "Unable to create"},                                               // 133
    {1202, "Unable to establish"},                                            // 134
    {1203, "Unable to lock"},                                                 // 135
    {1204, "Unable to open"},                                                 // 136
    {1205, "Unable to request polling"},                                      // 137
    {1206, "Unable to set session"},                                          // 138
    {1207, "Unable to setup session"},                                        // 139
    {1208, "Unable to transmit page"},                                        // 140
    {1209, "Unable to transmit page (giving up after 3 attempts)"},           // 141
    {1210, "Unable to transmit page (giving up after RTN)"},                  // 142
    {1211, "Unable to transmit page (NAK at all"},                            // 143
    {1212, "Unable to transmit page (NAK with operator"},                     // 144
    {1213, "Unknown problem"},                                                // 145
    {1214, "Unrecognized Transparent data"},                                  // 146
    {1215, "Unspecified Image"},                                              // 147
    {1216, "Unspecified Phase A"},                                            // 148
    {1217, "Unspecified Phase C"},                                            // 149
    {1218, "Unspecified Phase D"},                                            // 150
    {1219, "Unspecified Receive Phase B"},                                    // 151
    {1220, "Unspecified Transmit Phase B"},                                   // 152
    {1221, "Unspecified Transmit Phase C"},                                   // 153
    {1222, "Unspecified Transmit Phase D"},                                   // 154
};

// Second table for send reasons, consulted only when defFaxSendErrStatus has left the text
// unchanged. A key added here is thus reached only by text that no row of the first table matches.
// The bound must grow with the rows: with too many rows the array does not compile, and with too
// few the remainder is zero-filled yet still counted by std::size and visited by the lookup.
const CFaxTranslateMsg::_FAX_LANG_CONVERT_INFO CFaxTranslateMsg::defFaxSendMsgStatus[11] = {
    {1232, "Blocked by another"},
    {1330, "Blocked by concurrent"},
    {1331, "Cannot fork to prepare"},
    {1332, "Could not fork to prepare"},
    {1333, "Could not fork to start"},
    {1334, "Delayed by prior call"},
    {1335, "Delayed by time-of-day"},
    {1233, "Job interrupted"},
    {1234, "Job aborted"},
    {1235, "Kill time expired"},
    {1236, "Send program terminated abnormally; unable to exec"},
};

// Keys must be lower case, because TranslateJobtype folds its input to lower case before
// comparing. They are matched as whole strings, so "pager" matches and "pagers" does not.
const CFaxTranslateMsg::_FAX_LANG_CONVERT_INFO CFaxTranslateMsg::defJobType[3] = {
    {1339, "facsimile"},
    {1340, "pager"},
    {1341, "flow"},
};

// Matched as case-sensitive prefixes. The two keys differ in their first byte, so neither can hide
// the other and their order does not matter.
const CFaxTranslateMsg::_FAX_LANG_CONVERT_INFO CFaxTranslateMsg::defServerStatus[2] = {
    {1064, "Not running"},
    {1065, "Running"},
};

// Row = job state number; the keys are the listing's state letters and are not looked up.
const CFaxTranslateMsg::_FAX_LANG_CONVERT_INFO CFaxTranslateMsg::defSendStatus[9] = {
    {1069, "?"}, {1223, "T"}, {1226, "P"}, {1224, "S"}, {1229, "B"},
    {1385, "W"}, {1225, "R"}, {1228, "D"}, {1227, "F"},
};

// Single-character keys that are compared with the whole text. A prefix lookup would accept any
// longer text that merely starts with "*" or "!".
const CFaxTranslateMsg::_FAX_LANG_CONVERT_INFO CFaxTranslateMsg::defRecvStatus[2] = {
    {1342, "*"},
    {1343, "!"},
};

// Prefix keys, cut off before the part of the message that varies: "Receiving from" covers
// whatever sender follows it. Several keys share a long beginning, such as "Waiting for modem to
// come ready" and "Waiting for modem to come free", and must stay long enough to differ. No key
// here begins with another one, so the order of rows does not affect the result; a shorter key
// added above a longer one would change that.
const CFaxTranslateMsg::_FAX_LANG_CONVERT_INFO CFaxTranslateMsg::defModemStatus[17] = {
    {1230, "Initializing server"},
    {1053, "Running and idle"},
    {1054, "Waiting for modem to come ready"},
    {1055, "Waiting for modem to come free"},
    {1056, "Waiting for login session to terminate"},
    {1057, "Sending facsimile"},
    {1058, "Answering the phone"},
    {1059, "Receiving facsimile"},
    {1060, "Listening to rings from modem"},
    {1061, "Waiting for voice message to terminate"},
    {1062, "Waiting for remote service to terminate"},
    {1063, "Waiting for voice dialing"},
    {1066, "Sending page"},
    {1067, "Sending job"},
    {1068, "Receiving from"},
    {1326, "No status (cannot"},
    {1327, "No status (empty"},
};

// Windows Sockets error numbers, then the overlapped-operation numbers.
const CFaxTranslateMsg::_FAX_ID_CONVERT_INFO CFaxTranslateMsg::defNetworkStatus[80] = {
    {1237, 10004}, {1238, 10009}, {1239, 10013}, {1240, 10014}, {1241, 10022}, {1242, 10024},
    {1243, 10035}, {1244, 10036}, {1245, 10037}, {1246, 10038}, {1247, 10039}, {1248, 10040},
    {1249, 10041}, {1250, 10042}, {1251, 10043}, {1252, 10044}, {1253, 10045}, {1254, 10046},
    {1255, 10047}, {1256, 10048}, {1257, 10049}, {1258, 10050}, {1259, 10051}, {1260, 10052},
    {1261, 10053}, {1262, 10054}, {1263, 10055}, {1264, 10056}, {1265, 10057}, {1266, 10058},
    {1267, 10059}, {1268, 10060}, {1269, 10061}, {1270, 10062}, {1271, 10063}, {1272, 10064},
    {1273, 10065}, {1274, 10066}, {1275, 10067}, {1276, 10068}, {1277, 10069}, {1278, 10070},
    {1279, 10071}, {1280, 10091}, {1281, 10092}, {1282, 10093}, {1283, 11001}, {1284, 11002},
    {1285, 11003}, {1286, 11004}, {1287, 10101}, {1288, 10102}, {1289, 10103}, {1290, 10104},
    {1291, 10105}, {1292, 10106}, {1293, 10107}, {1294, 10108}, {1295, 10109}, {1296, 10110},
    {1297, 10111}, {1298, 10112}, {1299, 11005}, {1300, 11006}, {1301, 11007}, {1302, 11008},
    {1303, 11009}, {1304, 11010}, {1305, 11011}, {1306, 11012}, {1307, 11013}, {1308, 11014},
    {1309, 11015}, {1310, 6},     {1311, 8},     {1312, 87},    {1313, 258},   {1314, 995},
    {1315, 996},   {1316, 997},
};

// Replaces text with the resource string of the first row whose key is a prefix of it. The whole
// text is replaced, so any detail after the key is lost: "Busy signal detected" matches "Busy
// signal" and becomes string 1074, without "detected". The comparison is case-sensitive. Nothing
// is returned; without a match text keeps its value, and a caller that needs to know has to
// compare before and after.
void CFaxTranslateMsg::TranslateMsg(const _FAX_LANG_CONVERT_INFO* table, int rows,
                                    std::string& text) {
    for (int i = 0; i < rows; ++i) {
        // The first byte rules out most rows without measuring their keys.
        const char* key = table[i].key;
        // An empty key is let through on purpose of the first test and would then match any text,
        // since every string starts with the empty one; such a row could only serve as a catch-all
        // at the end of a table. Reading text[0] is valid for an empty string too: it yields the
        // terminating null, so no non-empty key gets past this check.
        if (key[0] != '\0' && key[0] != text[0])
            continue;
        // The key must be the beginning of the text, not the other way round: the text "Busy" does
        // not match the key "Busy signal".
        if (std::string_view(text).starts_with(key)) {
            text = fax::platform::loadString(table[i].id);
            // Leaving at once keeps the first matching row decisive. It also stops the loop from
            // testing the newly loaded string against later keys, which could translate it a
            // second time.
            return;
        }
    }
}

// Like TranslateMsg, but the text must equal the key from start to end. It suits short or
// single-word keys, where a prefix match would catch unrelated longer values. Text without an
// equal key is left as it was.
void CFaxTranslateMsg::TranslateCompleteMsg(const _FAX_LANG_CONVERT_INFO* table, int rows,
                                            std::string& text) {
    for (int i = 0; i < rows; ++i) {
        if (text == table[i].key) {
            text = fax::platform::loadString(table[i].id);
            return;
        }
    }
}

// Looks a send reason up in two tables, job status reasons first. "Blocked by concurrent calls"
// has no matching prefix in the first table, so the second pass finds "Blocked by concurrent" and
// loads string 1330. A reason found in neither table stays as the trimmed original.
void CFaxTranslateMsg::TranslateSendFaxReason(std::string& text) {
    trim(text);
    if (text.empty())
        return;
    // Copied after trimming, so that removed blanks are not mistaken for a translation in the
    // comparison below.
    const std::string before = text;
    TranslateMsg(defFaxSendErrStatus, std::size(defFaxSendErrStatus), text);
    // TranslateMsg reports no result, so unchanged text stands for "no match". The second table
    // must be skipped after a match, because the text is then already translated and might happen
    // to start with one of its keys. A resource string identical to the input counts as no match,
    // and the second table is searched as well.
    if (text == before)
        TranslateMsg(defFaxSendMsgStatus, std::size(defFaxSendMsgStatus), text);
}

// The state number is the row index, so the order of rows in defSendStatus is part of the
// contract: state 7 selects the eighth row and loads string 1228. Inserting or moving a row would
// shift the meaning of the states after it.
void CFaxTranslateMsg::TranslateSendFaxState(int state, std::string& text) {
    // text is output only. Clearing it first means a state outside the table yields an empty
    // string and not the caller's previous content.
    text.clear();
    // Valid states are 0 to 8. The size is cast to int so that the comparison stays signed; the
    // separate test against zero keeps a negative state from indexing before the table.
    if (state >= 0 && state < static_cast<int>(std::size(defSendStatus)))
        text = fax::platform::loadString(defSendStatus[state].id);
}

// Translates a receive marker only if it is the entire trimmed text. Anything else, including a
// marker followed by more characters, is passed back trimmed but untranslated.
void CFaxTranslateMsg::TranslateRecvFaxState(std::string& text) {
    trim(text);
    if (text.empty())
        return;
    TranslateCompleteMsg(defRecvStatus, std::size(defRecvStatus), text);
}

// Matches job types regardless of ASCII case: "Pager" becomes "pager", equals the key and loads
// string 1340. An unknown type comes back in lower case, not in its original spelling.
void CFaxTranslateMsg::TranslateJobtype(std::string& text) {
    trim(text);
    if (text.empty())
        return;
    // Only the bytes A to Z are changed, independent of the locale, so bytes of multi-byte
    // characters pass through intact. For 'P' the sum is 80 - 65 + 97 = 112, which is 'p'; the
    // arithmetic is done in int, hence the cast back to char.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    TranslateCompleteMsg(defJobType, std::size(defJobType), text);
}

// Prefix match, so text after the key is allowed and dropped. "Running and idle" would give string
// 1065 here but 1053 in TranslatePortStatus, so the two kinds of status must go to their own
// function.
void CFaxTranslateMsg::TranslateServerStatus(std::string& text) {
    trim(text);
    if (text.empty())
        return;
    TranslateMsg(defServerStatus, std::size(defServerStatus), text);
}

// Uses the modem table alone; a status that starts with none of its keys remains visible in its
// trimmed original form.
void CFaxTranslateMsg::TranslatePortStatus(std::string& text) {
    trim(text);
    if (text.empty())
        return;
    TranslateMsg(defModemStatus, std::size(defModemStatus), text);
}

// Returns a new string and leaves nothing behind in the object. A listed number yields its own
// resource string; an unlisted one, or one whose string loads empty, yields the general message
// with the number filled in.
std::string CFaxTranslateMsg::TranslateNetErr(int error) {
    // Zero stands for no error and gives an empty string, so it never reaches the general message
    // for unknown errors.
    if (error == 0)
        return {};
    for (const auto& row : defNetworkStatus) {
        if (row.err != error)
            continue;
        std::string text = fax::platform::loadString(row.id);
        // An empty result is not handed out, as the caller could not tell it from the answer for
        // zero.
        if (!text.empty())
            return text;
        // Each error number occurs once in the table, so searching on is pointless; control drops
        // to the general message. For 10061 with an empty string 1269, the caller still gets a
        // message carrying 10061.
        break;
    }
    // The number goes into the text's first "%d"; the text itself is never a format.
    std::string text = fax::platform::loadString(fax::strid::UNKNOWN_NET_ERROR);
    const std::string number = std::to_string(error);
    // The two characters of "%d" are replaced by the digits, with a minus sign for negative
    // numbers: a text "Error %d" and error 12345 would give "Error 12345". If a translated text
    // has no "%d", it is returned as loaded, without the number.
    if (const auto at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, number);
    return text;
}
