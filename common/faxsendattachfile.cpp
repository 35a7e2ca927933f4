/*
 * Keeps the documents attached to an outgoing fax and turns a single one into a TIFF with fax
 * resolution. addFaxFile accepts only finished fax pages, while addTiffFile takes any readable
 * file and leaves checking, turning and converting to convertToSendFile. The result is a path in
 * documentPath_ or, for a document already on the server, a name in serverDocument_. Items delete
 * the application's own files when they are destroyed, so dropping an item can remove files from
 * disk unless detachAll released it first.
 */
#include "common/internal/faxsendattachfile.h"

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

// The horizontal resolution of a finished page. A page that has this value vertically instead is
// taken to lie on its side.
constexpr int kFaxXDpi = 204;

void setFileError(const std::string& message, const std::string& detail) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, message, detail);
}

const char* const kDamagedMessage = "文件已损坏，无法读取其页面";

fs::path normalDir(const std::string& dir) {
    std::error_code ec;
    // Resolves links and ".." in the part of the path that exists, so that isInside compares real
    // locations and not spellings.
    fs::path p = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    if (ec)
        return {};
    while (!p.empty() && !p.has_filename() && p.has_relative_path())
        p = p.parent_path();  // "a/b/" -> "a/b"
    return p;
}

bool isInside(const fs::path& file, const std::string& dir) {
    const fs::path base = normalDir(dir);
    // An empty directory setting, or one that cannot be resolved, contains nothing, so no file is
    // deleted on its account.
    if (base.empty() || dir.empty())
        return false;
    const fs::path rel = file.lexically_relative(base);
    // With base "/tmp/app", "/tmp/app/x.tif" gives "x.tif" and is inside; "/tmp/x.tif" gives
    // "../x.tif" and the directory itself gives ".", and both are outside.
    return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

// Files in the application's spool and temporary directories were made by the application
// (merged pages, received documents) and are handed over to the list.
bool isApplicationFile(const std::string& path) {
    std::error_code ec;
    const fs::path file = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec)
        return false;
    return isInside(file, CFaxAppUtils::getLocalSpoolDir()) ||
           isInside(file, CFaxAppUtils::getLocalTempDir());
}

void removeFile(const std::string& path) {
    if (!path.empty())
        ::unlink(path.c_str());
}

// A new name for a working file made from `path`, in the application's temporary directory.
bool newWorkingFile(const std::string& path, std::string& file) {
    static std::atomic<unsigned> serial{0};
    const std::string dir = CFaxAppUtils::getLocalTempDir();
    std::error_code ec;
    // create_directories returns false for a directory that already exists, so the comma
    // expression ignores its result and tests the error code.
    if (dir.empty() || (fs::create_directories(dir, ec), ec)) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM,
                                     ec ? ec.message() : "no temporary directory", dir);
        return false;
    }
    // The process id separates running processes and the counter separates calls within one,
    // giving for example "4711-3-scan.pdf". Only the name is made here; the file is created by the
    // caller.
    file = (fs::path(dir) / (std::to_string(::getpid()) + "-" + std::to_string(++serial) + "-" +
                             fs::path(path).filename().string()))
               .string();
    return true;
}

bool checkReadable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_FILENOTFOUND, "文件不存在", path);
        return false;
    }
    // Directories and devices are refused here as well, with the message for an unreadable file
    // and not the one for a missing file.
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
            return kDamagedMessage;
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
    return fax::catchToLastError(FaxErrorHelper::FAX_FAILED_EXCEPTION, std::forward<F>(f));
}

}  // namespace

CFaxSendAttachFile::CFaxOneAttachFile::~CFaxOneAttachFile() {
    if (keepFiles)
        return;
    // A file made by conversion goes wherever it lies, possibly beside the user's document; any
    // other file goes only if it lies in the application's directories.
    if (madeAddedFile || (!addedPath.empty() && isApplicationFile(addedPath)))
        removeFile(addedPath);
    // When both paths are equal the file was dealt with above. A user's own source document is
    // outside the application's directories and stays.
    if (sourcePath != addedPath && !sourcePath.empty() && isApplicationFile(sourcePath))
        removeFile(sourcePath);
}

CFaxSendAttachFile::~CFaxSendAttachFile() = default;

std::string CFaxSendAttachFile::getFirstFile() {
    return items_.empty() ? std::string() : items_.front()->sourcePath;
}

int CFaxSendAttachFile::isPending() {
    return hasServerDocument() ? 0 : 1;
}

int CFaxSendAttachFile::isIdle() {
    // Idle means neither a document on the server nor an item that has a source but no added file
    // yet.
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
    // Destroying the items also deletes the application's files they hold; detachAll is the way to
    // empty the list and keep them.
    items_.clear();
}

void CFaxSendAttachFile::detachAll() {
    // The mark has to be set before the list is cleared, because the item's destructor reads it.
    for (auto& item : items_)
        item->keepFiles = true;
    items_.clear();
    // The uploaded document was made of the items that went.
    serverDocument_.clear();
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

void CFaxSendAttachFile::addItem(const std::string& path, int fine) {
    auto item = std::make_unique<CFaxOneAttachFile>();
    item->sourcePath = path;
    // Equal paths mean that no working file exists yet. replaceAddedFile and the destructor rely
    // on this to tell the source from a file made later.
    item->addedPath = path;
    item->fine = fine;
    items_.push_back(std::move(item));
}

void CFaxSendAttachFile::replaceAddedFile(CFaxOneAttachFile& item, const std::string& path,
                                          bool made) {
    // The former file is deleted only when it is neither the new file nor the source, and was made
    // here or lies in the application's directories.
    if (item.addedPath != path && item.addedPath != item.sourcePath &&
        (item.madeAddedFile || isApplicationFile(item.addedPath)))
        removeFile(item.addedPath);
    item.addedPath = path;
    item.madeAddedFile = made;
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
    // Only the first page's resolution is tested here: 204x98 is normal (0), 204x196 is fine (1),
    // and 300x300 is refused because its horizontal value exceeds 219.
    if (first.yDpi >= 98 && first.yDpi <= 119)
        fine = 0;
    else if (first.yDpi >= 196 && first.xDpi <= 219)
        fine = 1;
    else {
        setFileError("文件不是传真页（分辨率不符）",
                     path + ": " + std::to_string(first.xDpi) + "x" + std::to_string(first.yDpi));
        return 0;
    }
    const int width = first.width;
    if (!CFaxTiff::checkPages(path, pages, error)) {
        setFileError(kDamagedMessage, error);
        return 0;
    }
    // The list and the fields change only after all checks have passed, so a refused file leaves
    // the object as it was.
    addItem(path, fine);
    pageWidth_ = CFaxTiff::pageWidthCode(width);
    fine_ = fine;
    documentPath_ = path;
    serverDocument_.clear();  // a new document is uploaded again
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
    // A failed read is no error here; it only selects the defaults, normal resolution and the
    // width code for width 0.
    const bool tiff = CFaxTiff::readInfo(path, pages, error);
    const int fine = tiff && pages.front().yDpi == 196 ? 1 : 0;
    addItem(path, fine);
    fine_ = fine;
    pageWidth_ = CFaxTiff::pageWidthCode(tiff ? pages.front().width : 0);
    return 1;
}

// Decides whether the file at `path` can be sent as it is. When pages had to be turned, a new
// working file replaces the item's added file and `path` is changed to it, so the caller goes on
// with the copy. Failed means the last error is already set.
CFaxSendAttachFile::PageCheck CFaxSendAttachFile::checkPages(CFaxOneAttachFile& item,
                                                             std::string& path) {
    std::vector<FaxTiffPageInfo> info;
    std::string error;
    if (!CFaxTiff::readInfo(path, info, error))
        return PageCheck::NeedsConversion;  // no TIFF: the engine reads it or says why not
    bool convert = false, turn = false;
    // Sorts the pages by resolution: 204x196 passes, 196x204 has to be turned, and 300x300 needs
    // the engine.
    for (const auto& p : info) {
        if (p.xDpi == kFaxXDpi)
            continue;
        if (p.yDpi == kFaxXDpi)
            turn = true;
        else
            convert = true;
    }
    if (!turn) {
        // The limit lies between the two fax resolutions: 98 gives 0 and 196 gives 1.
        fine_ = info.front().yDpi < 99 ? 0 : 1;
        if (convert)
            return PageCheck::NeedsConversion;  // the engine decodes every page itself
        if (!CFaxTiff::checkPages(path, info, error)) {
            setFileError(kDamagedMessage, error);
            return PageCheck::Failed;
        }
        return PageCheck::Ready;
    }

    std::vector<CFaxImage> pages;
    if (!CFaxTiff::readPages(path, pages, error)) {
        setFileError(kDamagedMessage, error);
        return PageCheck::Failed;
    }
    // A page that cannot be turned stays as it is and leaves the rest to the engine; the pages
    // that were turned are kept all the same.
    for (auto& page : pages) {
        // The turning happens inside the condition: rotateRight runs only for a page lying on its
        // side, and the engine is asked for when that fails or the result still lacks 204 dpi
        // across.
        if (page.getXDpi() != kFaxXDpi && page.getYDpi() == kFaxXDpi &&
            !(page.rotateRight() && page.getXDpi() == kFaxXDpi))
            convert = true;
    }
    // Read after turning, since the two resolutions change places: a 196x204 page now has 196
    // vertically and counts as fine.
    fine_ = pages.front().getYDpi() < 99 ? 0 : 1;
    std::string turned;
    if (!newWorkingFile(path, turned))
        return PageCheck::Failed;
    if (!CFaxTiff::writePages(turned, pages, error)) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM, "无法写入传真文件", error);
        return PageCheck::Failed;
    }
    // The item switches only after the new file has been written, so a failed write leaves its
    // former file in use.
    replaceAddedFile(item, turned, true);
    path = turned;
    return convert ? PageCheck::NeedsConversion : PageCheck::Ready;
}

int CFaxSendAttachFile::convertToSendFile() {
    return guarded([&] { return convert(); });
}

// Works on exactly one item. A file is checked first, given to the engine if needed, and checked
// once more; a second request for conversion is an error, so there is no loop.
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
    // A document already on the server needs no local file; its name is all that is passed on.
    if (!item.serverDocument.empty()) {
        serverDocument_ = item.serverDocument;
        return 1;
    }
    documentPath_ = item.sourcePath;
    // An item with neither a server document nor a source has nothing to convert and counts as
    // success.
    if (documentPath_.empty())
        return 1;
    switch (checkPages(item, documentPath_)) {
        case PageCheck::Ready:
            return 1;
        case PageCheck::Failed:
            return 0;
        case PageCheck::NeedsConversion:
            break;
    }

    // The suffix is appended to the whole name, so "scan.pdf" gives "scan.pdfnew.tif". The file
    // lies beside the source, or in the temporary directory when turned pages were written there.
    const std::string target = documentPath_ + "new.tif";
    ::unlink(target.c_str());
    const long app = FaxRegisterApp(nullptr, nullptr);
    FaxSubscribe(app, 255);
    const int rc = FaxCreate(app, documentPath_.c_str(), target.c_str(), 0);
    if (rc != 0) {
        setFileError(faxCreateMessage(rc), item.sourcePath);
        return 0;
    }
    // The item takes the new file over before the second check, so the file is deleted with the
    // item even if that check fails. A turned copy from the first check is removed at this point.
    replaceAddedFile(item, target, true);
    documentPath_ = target;
    switch (checkPages(item, documentPath_)) {
        case PageCheck::Ready:
            return 1;
        case PageCheck::Failed:
            return 0;
        case PageCheck::NeedsConversion:
            break;
    }
    setFileError("转换后的文件仍不是传真页", item.sourcePath);
    return 0;
}

namespace {

// A new file in the application's temporary directory with the content of `path`.
bool copyToWorkingFile(const std::string& path, std::string& copy) {
    if (!newWorkingFile(path, copy))
        return false;
    std::error_code ec;
    // With copy_options::none an existing target makes the copy fail and is not overwritten.
    if (!fs::copy_file(path, copy, fs::copy_options::none, ec)) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM, ec.message(), path);
        // `copy` is a path inside an item, whose destructor would delete the file it names; the
        // empty string prevents that for a file this call did not create.
        copy.clear();
        return false;
    }
    return true;
}

}  // namespace

bool CFaxSendAttachFile::copyItems(const CFaxSendAttachFile& from) {
    return guarded([&] {
               // Copies are gathered here and join the list only once all have succeeded. On
               // failure their destructors delete the files copied so far, since those lie in the
               // temporary directory.
               std::vector<std::unique_ptr<CFaxOneAttachFile>> copies;
               for (const auto& source : from.items_) {
                   auto& item = copies.emplace_back(std::make_unique<CFaxOneAttachFile>());
                   item->givenPath = source->givenPath;
                   item->serverDocument = source->serverDocument;
                   item->fine = source->fine;
                   if (!source->sourcePath.empty() &&
                       !copyToWorkingFile(source->sourcePath, item->sourcePath))
                       return 0;
                   // Equal paths stay equal, so one copy serves both. A separate added file gets
                   // its own copy, which is later deleted because of where it lies, as
                   // madeAddedFile is not carried over.
                   if (source->addedPath == source->sourcePath)
                       item->addedPath = item->sourcePath;
                   else if (!source->addedPath.empty() &&
                            !copyToWorkingFile(source->addedPath, item->addedPath))
                       return 0;
               }
               for (auto& item : copies)
                   items_.push_back(std::move(item));
               return 1;
           }) != 0;
}
