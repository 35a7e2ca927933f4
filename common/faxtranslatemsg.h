#pragma once
// Turns the appliance's English status texts and the socket error numbers into the user's
// language: each known text or number is replaced by a resource string. Static members only;
// any thread.

#include <string>

class CFaxTranslateMsg {
public:
    CFaxTranslateMsg() = delete;

    struct _FAX_LANG_CONVERT_INFO {
        unsigned id;
        const char* key;
    };
    struct _FAX_ID_CONVERT_INFO {
        unsigned id;
        int err;
    };

    // Each text operation first trims white space from both ends; the trimmed text stays in
    // the string when no row matches.

    // A job's status reason (first the error table, then the message table; by beginning).
    static void TranslateSendFaxReason(std::string& text);
    // Name of job state 0 to 8; empty for any other state.
    static void TranslateSendFaxState(int state, std::string& text);
    // A received fax's state mark (whole text).
    static void TranslateRecvFaxState(std::string& text);
    // A job's type; the text is lower-cased first and stays so.
    static void TranslateJobtype(std::string& text);
    // The appliance's server status (by beginning).
    static void TranslateServerStatus(std::string& text);
    // A modem port's status (by beginning).
    static void TranslatePortStatus(std::string& text);
    // Text of a Windows Sockets error number; empty for 0; the "unknown network error" text
    // with the number for numbers without a text.
    static std::string TranslateNetErr(int error);

private:
    // The first row whose key begins the text replaces it.
    static void TranslateMsg(const _FAX_LANG_CONVERT_INFO* table, int rows, std::string& text);
    // The first row whose key equals the text replaces it.
    static void TranslateCompleteMsg(const _FAX_LANG_CONVERT_INFO* table, int rows,
                                     std::string& text);

    static const _FAX_LANG_CONVERT_INFO defFaxSendErrStatus[154];
    static const _FAX_LANG_CONVERT_INFO defFaxSendMsgStatus[11];
    static const _FAX_LANG_CONVERT_INFO defJobType[3];
    static const _FAX_LANG_CONVERT_INFO defServerStatus[2];
    static const _FAX_LANG_CONVERT_INFO defSendStatus[9];
    static const _FAX_LANG_CONVERT_INFO defRecvStatus[2];
    static const _FAX_LANG_CONVERT_INFO defModemStatus[17];
    static const _FAX_ID_CONVERT_INFO defNetworkStatus[80];
};
