#include "common/faxsendattachfile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "platform/faxman/faxman.h"
#include "platform/faxraster/faxtiff.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFaxXDpi = 204;

void setFileError(const std::string& message, const std::string& detail) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, message, detail);
}

// A copy of `path` under a new name in the application's temporary directory (which the client
// empties when it ends).
bool makeWorkingCopy(const std::string& path, std::string& copy) {
    static std::atomic<unsigned> serial{0};
    const std::string dir = CFaxAppUtils::getLocalTempDir();
    std::error_code ec;
    if (dir.empty() || (fs::create_directories(dir, ec), ec)) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM,
                                     ec ? ec.message() : "no temporary directory", dir);
        return false;
    }
    const fs::path given(path);
    copy = (fs::path(dir) / (std::to_string(::getpid()) + "-" + std::to_string(++serial) + "-" +
                             given.filename().string()))
               .string();
    if (!fs::copy_file(given, copy, fs::copy_options::none, ec)) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM, ec.message(), path);
        copy.clear();
        return false;
    }
    return true;
}

bool checkReadable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_FILENOTFOUND, "文件不存在", path);
        return false;
    }
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0) {
        setFileError("无法读取文件", path);
        return false;
    }
    return true;
}

std::string faxCreateMessage(int code) {
    switch (code) {
        case FAXMAN_E_OPEN:
            return "无法打开要转换的文件";
        case FAXMAN_E_FORMAT:
            return "文件不是可以转换为传真页的文档或图像";
        case FAXMAN_E_DAMAGED:
            return "文件已损坏，无法读取其页面";
        case FAXMAN_E_ENGINE:
            return "无法将 PDF 或 PostScript 文档转换为传真页";
        case FAXMAN_E_WRITE:
            return "无法写入传真文件";
        default:
            return "转换传真页失败";
    }
}

// No exception leaves the list: one becomes FALSE with the last error set.
template <class F>
int guarded(F&& f) {
    try {
        return f();
    } catch (const std::exception& e) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_EXCEPTION, e);
        return 0;
    }
}

}  // namespace

CFaxSendAttachFile::CFaxOneAttachFile::~CFaxOneAttachFile() {
    if (keepFiles)
        return;
    for (const std::string* p : {&sourcePath, &addedPath}) {
        if (!p->empty())
            ::unlink(p->c_str());
    }
}

CFaxSendAttachFile::~CFaxSendAttachFile() = default;

std::string CFaxSendAttachFile::getFirstFile() {
    return items_.empty() ? std::string() : items_.front()->sourcePath;
}

int CFaxSendAttachFile::isPending() {
    return hasServerDocument() ? 0 : 1;
}

int CFaxSendAttachFile::isIdle() {
    return !hasServerDocument() && !hasWaitingItem() ? 1 : 0;
}

void CFaxSendAttachFile::getPageSize(int* length, int* width) {
    if (length)
        *length = pageLength_;
    if (width)
        *width = pageWidth_;
}

int CFaxSendAttachFile::hasServerDocument() {
    for (const auto& item : items_)
        if (!item->serverDocument.empty())
            return 1;
    return 0;
}

int CFaxSendAttachFile::hasWaitingItem() const {
    for (const auto& item : items_)
        if (!item->sourcePath.empty() && item->addedPath.empty())
            return 1;
    return 0;
}

void CFaxSendAttachFile::clear() {
    items_.clear();
}

void CFaxSendAttachFile::detachAll() {
    for (auto& item : items_)
        item->keepFiles = true;
    items_.clear();
}

void CFaxSendAttachFile::setPageSize(int length, int width) {
    pageLength_ = length;
    pageWidth_ = width;
}

void CFaxSendAttachFile::addServerDocument(const std::string& name, int fine) {
    auto item = std::make_unique<CFaxOneAttachFile>();
    item->serverDocument = name;
    item->fine = fine;
    items_.push_back(std::move(item));
}

bool CFaxSendAttachFile::addItem(const std::string& path, int fine) {
    std::string copy;
    if (!makeWorkingCopy(path, copy))
        return false;
    auto item = std::make_unique<CFaxOneAttachFile>();
    item->givenPath = path;
    item->sourcePath = copy;
    item->addedPath = copy;
    item->fine = fine;
    items_.push_back(std::move(item));
    return true;
}

int CFaxSendAttachFile::addFaxFile(const std::string& path) {
    return guarded([&] { return addFax(path); });
}

int CFaxSendAttachFile::addFax(const std::string& path) {
    if (!checkReadable(path))
        return 0;
    std::vector<FaxTiffPageInfo> pages;
    std::string error;
    if (!CFaxTiff::readInfo(path, pages, error)) {
        setFileError("文件不是可以读取的 TIFF 传真文件", error);
        return 0;
    }
    const FaxTiffPageInfo& first = pages.front();
    int fine = 0;
    if (first.yDpi >= 98 && first.yDpi <= 119)
        fine = 0;
    else if (first.yDpi >= 196 && first.xDpi <= 219)
        fine = 1;
    else {
        setFileError("文件不是传真页（分辨率不符）",
                     path + ": " + std::to_string(first.xDpi) + "x" + std::to_string(first.yDpi));
        return 0;
    }
    if (!addItem(path, fine))
        return 0;
    pageWidth_ = CFaxTiff::pageWidthCode(first.width);
    fine_ = fine;
    documentPath_ = items_.back()->addedPath;
    return 1;
}

int CFaxSendAttachFile::addTiffFile(const std::string& path) {
    return guarded([&] { return addTiff(path); });
}

int CFaxSendAttachFile::addTiff(const std::string& path) {
    if (!checkReadable(path))
        return 0;
    // Documents that are no TIFF (PDF, PostScript, images) are converted later.
    std::vector<FaxTiffPageInfo> pages;
    std::string error;
    const bool tiff = CFaxTiff::readInfo(path, pages, error);
    const int fine = tiff && pages.front().yDpi == 196 ? 1 : 0;
    if (!addItem(path, fine))
        return 0;
    fine_ = fine;
    pageWidth_ = CFaxTiff::pageWidthCode(tiff ? pages.front().width : 0);
    return 1;
}

bool CFaxSendAttachFile::pagesNeedConversion(const std::string& path) {
    std::vector<FaxTiffPageInfo> info;
    std::string error;
    if (!CFaxTiff::readInfo(path, info, error))
        return true;
    bool convert = false, turn = false;
    for (const auto& p : info) {
        if (p.xDpi == kFaxXDpi)
            continue;
        if (p.yDpi == kFaxXDpi)
            turn = true;
        else
            convert = true;
    }
    if (turn) {
        std::vector<CFaxImage> pages;
        bool turned = CFaxTiff::readPages(path, pages, error);
        for (size_t i = 0; turned && i < pages.size(); ++i) {
            if (pages[i].getXDpi() != kFaxXDpi && pages[i].getYDpi() == kFaxXDpi)
                turned = pages[i].rotateRight() && pages[i].getXDpi() == kFaxXDpi;
        }
        if (turned)
            turned = CFaxTiff::writePages(path, pages, error);
        if (turned) {
            info.front().yDpi = pages.front().getYDpi();
        } else {
            convert = true;
        }
    }
    fine_ = info.front().yDpi < 99 ? 0 : 1;
    return convert;
}

int CFaxSendAttachFile::convertToSendFile() {
    return guarded([&] { return convert(); });
}

int CFaxSendAttachFile::convert() {
    if (items_.empty()) {
        setFileError("没有要发送的文件", "");
        return 0;
    }
    if (items_.size() > 1) {
        setFileError("附件有多个文件，发送前须合并为一个传真文件", "");
        return 0;
    }
    CFaxOneAttachFile& item = *items_.front();
    if (!item.serverDocument.empty()) {
        serverDocument_ = item.serverDocument;
        return 1;
    }
    documentPath_ = item.sourcePath;
    if (documentPath_.empty())
        return 1;
    if (!pagesNeedConversion(documentPath_))
        return 1;

    const std::string target = documentPath_ + "new.tif";
    ::unlink(target.c_str());
    const long app = FaxRegisterApp(nullptr, nullptr);
    FaxSubscribe(app, 255);
    const int rc = FaxCreate(app, documentPath_.c_str(), target.c_str(), 0);
    if (rc != 0) {
        setFileError(faxCreateMessage(rc), item.givenPath);
        return 0;
    }
    // The converted file is a working file of the item as well.
    if (!item.addedPath.empty() && item.addedPath != item.sourcePath)
        ::unlink(item.addedPath.c_str());
    item.addedPath = target;
    documentPath_ = target;
    if (pagesNeedConversion(documentPath_)) {
        setFileError("转换后的文件仍不是传真页", item.givenPath);
        return 0;
    }
    return 1;
}
