#pragma once
// The process-wide last error: every library leaves the reason of its last failure here and the
// client reads it back to show it. One store for the whole process, never cleared by success.

#include <exception>
#include <string>

class FaxErrorHelper {
public:
    FaxErrorHelper() = delete;

    static constexpr int FAX_OK = 0;
    static constexpr int FAX_FAILED = 1;
    static constexpr int FAX_FAILED_EXCEPTION = 2;
    static constexpr int FAX_FAILED_CONNECT = 3;
    static constexpr int FAX_FAILED_NONUMBER = 4;
    static constexpr int FAX_FAILED_INVALIADNUMBER = 5;
    static constexpr int FAX_FAILED_SOCKET = 6;
    static constexpr int FAX_FAILED_REPLYERROR = 7;
    static constexpr int FAX_FAILED_SYSTEM = 8;
    static constexpr int FAX_FAILED_DATACONNECT = 9;
    static constexpr int FAX_FAILED_SENDCMD = 10;
    static constexpr int FAX_FAILED_UPGRADE = 11;
    static constexpr int FAX_FAILED_FILENOTFOUND = 12;

    // Stores code, message and detail as given. Any thread (the store is guarded by a lock).
    static void setException(long code, const std::string& message, const std::string& detail);
    // Message = resource string `id` (why the resource library could not be loaded, when that
    // is why the string is empty); detail as given.
    static void setException(long code, unsigned id, const std::string& detail);
    // Message = the exception's own text (cut to 255 characters); detail emptied.
    static void setException(long code, const std::exception& error);
    // Code 6; message = the translated Windows Sockets error number; detail emptied.
    static void setSocketException(int wsaError);
    // Code 8; message = the system's text for errno of the calling thread, "unknow error" when it
    // has none (the detail then keeps what it held). The argument is not used.
    static void setSystemException(long unused = 0);
    // Code 8; message = the text for a compound-file result code, "unknow error" when unknown.
    static void setIStorageException(long result);

    // The message alone when the detail is empty, else message + "\n" + detail.
    static std::string getErrorMessage();
    static long getErrNum();
};

namespace fax {

// The system's text for an errno value, at most 255 bytes. Any thread.
std::string errnoText(int err);

// FAX_FAILED with the string id and the detail as the last error.
inline void fail(unsigned id, const std::string& detail = std::string()) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, id, detail);
}

// Runs body and returns its result; an exception it throws becomes the last error (the code
// given, the exception's own text) and `failed` is returned instead.
template <class Body, class Result = int>
Result catchToLastError(long code, Body&& body, Result failed = 0) {
    try {
        return body();
    } catch (const std::exception& e) {
        FaxErrorHelper::setException(code, e);
        return failed;
    }
}

}  // namespace fax
