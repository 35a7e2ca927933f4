#include "dial/faxdialconfig.h"

#include "dial/dialcrypto.h"

#include <mutex>

const char* const CFaxDialConfig::DEFAULT_BOOK_PASSWORD = "qubek";

namespace {

std::mutex& PasswordLock() {
    static std::mutex lock;
    return lock;
}

// Wipes the configured password when the process ends.
struct CPasswordValue {
    std::string text = CFaxDialConfig::DEFAULT_BOOK_PASSWORD;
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
    fax::dial::WipeBytes(text.data(), text.size());
    text = password;
}

void CFaxDialConfig::ResetBookPassword() {
    SetBookPassword(DEFAULT_BOOK_PASSWORD);
}
