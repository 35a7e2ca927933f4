/*
 * Keeps one process-wide book password behind a mutex; it starts as the configured default on
 * first use, is handed out as a copy and can be replaced at run time.
 */
#include "dial/faxdialconfig.h"

#include "dial/dialcrypto.h"
#include "platform/registry.h"

#include <mutex>

const char* const CFaxDialConfig::DEFAULT_BOOK_PASSWORD = "qubek";
const char* const CFaxDialConfig::BOOK_PASSWORD_VALUE = "BookPassword";

namespace {

std::string ConfiguredDefault() {
    const auto value = fax::platform::registry().getString(fax::platform::RegRoot::LocalMachine,
                                                           "Software\\Ternwick\\FaxDesk",
                                                           CFaxDialConfig::BOOK_PASSWORD_VALUE);
    return value && !value->empty() ? *value : CFaxDialConfig::DEFAULT_BOOK_PASSWORD;
}

std::mutex& PasswordLock() {
    static std::mutex lock;
    return lock;
}

// Wipes the configured password when the process ends.
struct CPasswordValue {
    std::string text = ConfiguredDefault();
    ~CPasswordValue() { fax::dial::WipeBytes(text.data(), text.size()); }
};

CPasswordValue& Password() {
    static CPasswordValue value;
    return value;
}

}  // namespace

std::string CFaxDialConfig::GetBookPassword() {
    std::lock_guard<std::mutex> guard(PasswordLock());
    return Password().text;
}

void CFaxDialConfig::SetBookPassword(const std::string& password) {
    std::lock_guard<std::mutex> guard(PasswordLock());
    std::string& text = Password().text;
    // The old text is overwritten before the assignment, which could otherwise free its buffer or
    // leave the tail of a longer password in it.
    fax::dial::WipeBytes(text.data(), text.size());
    text = password;
}

void CFaxDialConfig::ResetBookPassword() {
    // The setting is read before the lock is taken; SetBookPassword locks the mutex itself, and
    // locking it twice on one thread is not allowed.
    std::string value = ConfiguredDefault();
    SetBookPassword(value);
    fax::dial::WipeBytes(value.data(), value.size());
}
