/*
 * Keeps one last error for the whole process and turns errors from several sources into its code,
 * message and detail. The setters first obtain their text from a resource string, an exception, a
 * socket error, errno or a storage result code, then write it under the store's lock. The getters
 * take the same lock and return copies, so callers hold no reference into the store.
 */
#include "common/faxerrorhelper.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/faxtranslatemsg.h"
#include "common/internal/faxrecordtext.h"
#include "platform/resourcechain.h"
#include "platform/text.h"

namespace {

// The lock guards all three values, which belong to the same failure and have to change together.
struct LastError {
    std::mutex lock;
    long errnum = FaxErrorHelper::FAX_OK;
    std::string errmsg;
    std::string errdetail;
};

// A function-local static is built on first use, and C++ makes that thread-safe, so an error can
// be stored even while other static objects are still being initialised.
LastError& store() {
    static LastError s;
    return s;
}

// Takes the lock itself, and std::mutex is not recursive: calling this while already holding the
// lock would deadlock.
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
        // The detail is left alone here, so getErrorMessage still appends whatever an earlier
        // failure stored.
        s.errmsg = "unknow error";
    }
}

// Texts of the compound-file result codes the local store reports.
struct StorageText {
    unsigned long code;
    const char* text;
};
constexpr StorageText kStorageTexts[] = {
    {0x80004005UL, "未指定的错误。"},                    // E_FAIL
    {0x8007000EUL, "内存不足，无法完成此操作。"},        // E_OUTOFMEMORY
    {0x80070057UL, "参数错误。"},                        // E_INVALIDARG
    {0x80030001UL, "无法执行请求的操作。"},              // STG_E_INVALIDFUNCTION
    {0x80030002UL, "找不到文件。"},                      // STG_E_FILENOTFOUND
    {0x80030003UL, "找不到路径。"},                      // STG_E_PATHNOTFOUND
    {0x80030004UL, "打开的文件太多。"},                  // STG_E_TOOMANYOPENFILES
    {0x80030005UL, "拒绝访问。"},                        // STG_E_ACCESSDENIED
    {0x80030006UL, "试图对无效的对象进行操作。"},        // STG_E_INVALIDHANDLE
    {0x80030008UL, "内存不足，无法完成操作。"},          // STG_E_INSUFFICIENTMEMORY
    {0x80030009UL, "无效的指针。"},                      // STG_E_INVALIDPOINTER
    {0x80030012UL, "没有更多的项目。"},                  // STG_E_NOMOREFILES
    {0x80030013UL, "磁盘处于写保护状态。"},              // STG_E_DISKISWRITEPROTECTED
    {0x80030019UL, "定位操作时出错。"},                  // STG_E_SEEKERROR
    {0x8003001DUL, "写入磁盘时出错。"},                  // STG_E_WRITEFAULT
    {0x8003001EUL, "读取磁盘时出错。"},                  // STG_E_READFAULT
    {0x80030020UL, "发生共享冲突，文件正被使用。"},      // STG_E_SHAREVIOLATION
    {0x80030021UL, "发生锁定冲突。"},                    // STG_E_LOCKVIOLATION
    {0x80030050UL, "文件已存在。"},                      // STG_E_FILEALREADYEXISTS
    {0x80030057UL, "参数无效。"},                        // STG_E_INVALIDPARAMETER
    {0x80030070UL, "磁盘空间不足，无法完成操作。"},      // STG_E_MEDIUMFULL
    {0x800300FBUL, "文件不是有效的复合文件。"},          // STG_E_INVALIDHEADER
    {0x800300FCUL, "名称无效。"},                        // STG_E_INVALIDNAME
    {0x800300FDUL, "发生意外错误。"},                    // STG_E_UNKNOWN
    {0x800300FEUL, "该功能未实现。"},                    // STG_E_UNIMPLEMENTEDFUNCTION
    {0x800300FFUL, "标志无效。"},                        // STG_E_INVALIDFLAG
    {0x80030100UL, "对象正在使用中。"},                  // STG_E_INUSE
    {0x80030101UL, "存储自上次提交后已被更改。"},        // STG_E_NOTCURRENT
    {0x80030102UL, "试图使用已不存在的对象。"},          // STG_E_REVERTED
    {0x80030103UL, "无法保存。"},                        // STG_E_CANTSAVE
    {0x80030104UL, "复合文件由不兼容的存储版本创建。"},  // STG_E_OLDFORMAT
    {0x80030109UL, "复合文件已损坏。"},                  // STG_E_DOCFILECORRUPT
};

// Where long has 64 bits, a negative 32-bit result arrives sign-extended: 0x80030002 comes in as
// 0xFFFFFFFF80030002. The mask brings it back to the table's form. Codes without a row give null,
// which setSystemText turns into its fallback text.
const char* storageText(long result) {
    const auto code = static_cast<unsigned long>(result) & 0xFFFFFFFFUL;
    for (const auto& row : kStorageTexts)
        if (row.code == code)
            return row.text;
    return nullptr;
}

}  // namespace

void FaxErrorHelper::setException(long code, const std::string& message,
                                  const std::string& detail) {
    set(code, message, detail);
}

void FaxErrorHelper::setException(long code, unsigned id, const std::string& detail) {
    std::string message = fax::platform::loadString(id);
    // Without the resource library every message would be empty: say why instead.
    if (message.empty())
        message = fax::platform::resourceLoadError();
    set(code, std::move(message), detail);
}

void FaxErrorHelper::setException(long code, const std::exception& error) {
    set(code, std::string(fax::text::cutUtf8(error.what(), 255)), std::string());
}

void FaxErrorHelper::setSocketException(int wsaError) {
    set(FAX_FAILED_SOCKET, CFaxTranslateMsg::TranslateNetErr(wsaError), std::string());
}

void FaxErrorHelper::setIStorageException(long result) {
    setSystemText(storageText(result));
}

void FaxErrorHelper::setSystemException(long) {
    // Read errno before anything else, since later library calls may overwrite it.
    const int err = errno;
    // glibc's strerror_r (GNU form) answers "Unknown error N" for numbers it has no text for.
    char buf[256];
    // The GNU form may return a pointer to a constant text and leave buf unused, so only the
    // returned pointer counts. An errno of 0 means there is no system error to describe.
    const char* text = err ? strerror_r(err, buf, sizeof buf) : nullptr;
    // 13 is the length of "Unknown error", so the number that follows does not matter.
    if (text && std::strncmp(text, "Unknown error", 13) == 0)
        text = nullptr;
    setSystemText(text);
}

std::string FaxErrorHelper::getErrorMessage() {
    auto& s = store();
    std::lock_guard guard(s.lock);
    // Message "Failed" with detail "disk" gives two lines, "Failed" and "disk". The result is
    // built before the guard releases the lock.
    return s.errdetail.empty() ? s.errmsg : s.errmsg + "\n" + s.errdetail;
}

long FaxErrorHelper::getErrNum() {
    auto& s = store();
    std::lock_guard guard(s.lock);
    return s.errnum;
}

std::string fax::errnoText(int err) {
    char buf[256];
    const char* text = strerror_r(err, buf, sizeof buf);
    return std::string(fax::text::cutUtf8(text ? text : "unknown error", 255));
}
