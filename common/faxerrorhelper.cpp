#include "common/faxerrorhelper.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/resourcechain.h"

namespace {

struct LastError {
    std::mutex lock;
    long errnum = FaxErrorHelper::FAX_OK;
    std::string errmsg;
    std::string errdetail;
};

LastError& store() {
    static LastError s;
    return s;
}

void set(long code, std::string message, std::string detail) {
    auto& s = store();
    std::lock_guard guard(s.lock);
    s.errnum = code;
    s.errmsg = std::move(message);
    s.errdetail = std::move(detail);
}

// Code 8 with a system text; without a text the message says so and the detail is kept.
void setSystemText(const char* text) {
    auto& s = store();
    std::lock_guard guard(s.lock);
    s.errnum = FaxErrorHelper::FAX_FAILED_SYSTEM;
    if (text && *text) {
        s.errmsg = text;
        s.errdetail.clear();
    } else {
        s.errmsg = "unknow error";
    }
}

}  // namespace

void FaxErrorHelper::setException(long code, const std::string& message, const std::string& detail) {
    set(code, message, detail);
}

void FaxErrorHelper::setException(long code, unsigned id, const std::string& detail) {
    set(code, fax::platform::loadString(id), detail);
}

void FaxErrorHelper::setException(long code, const std::exception& error) {
    set(code, std::string(error.what()).substr(0, 255), std::string());
}

void FaxErrorHelper::setSystemException(long) {
    const int err = errno;
    // glibc's strerror_r (GNU form) answers "Unknown error N" for numbers it has no text for.
    char buf[256];
    const char* text = err ? strerror_r(err, buf, sizeof buf) : nullptr;
    if (text && std::strncmp(text, "Unknown error", 13) == 0) text = nullptr;
    setSystemText(text);
}

std::string FaxErrorHelper::getErrorMessage() {
    auto& s = store();
    std::lock_guard guard(s.lock);
    return s.errdetail.empty() ? s.errmsg : s.errmsg + "\n" + s.errdetail;
}

long FaxErrorHelper::getErrNum() {
    auto& s = store();
    std::lock_guard guard(s.lock);
    return s.errnum;
}
