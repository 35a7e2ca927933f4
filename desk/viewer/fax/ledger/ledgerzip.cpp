/*
 * Reads zip archives through libzip with limits on the number of entries and on their size.
 * Opening builds an index of acceptable entry names, and later lookups go by that index, so an
 * entry with a refused name can't be found. Reading into memory and extracting to a file share one
 * streaming loop, which compares the bytes delivered with the stated size and hands them on piece
 * by piece. Failures leave their reason in the last error.
 */
#include "desk/viewer/fax/ledger/ledgerzip.h"

#include <array>
#include <string_view>

#include "common/faxerrorhelper.h"
#include "common/workstop.h"
#include "platform/resourcechain.h"
#include "platform/safefile.h"
#include "platform/ziplibrary.h"
#include "resources/stringids.h"

namespace fax::ledger {

// Owns the libzip handle. It is discarded and not closed, since nothing is ever written back, and
// the destructor also covers the early returns in open.
struct LedgerZip::Zip {
    const fax::platform::ZipLibrary* api = nullptr;
    zip_t* handle = nullptr;
    ~Zip() {
        if (handle)
            api->discard(handle);
    }
};

namespace {

void failWith(const std::string& path, const std::string& why) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                 fax::platform::formatString(fax::strid::CANNOT_OPEN_FILE, {path}),
                                 why);
}

}  // namespace

bool LedgerZip::isPlainName(const std::string& name) {
    // A backslash can separate folders on some systems, and a zero byte would end the name early
    // in C calls. Both are refused outright.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    std::string_view rest = name;
    // A folder entry such as "received/" may end in one slash. The name "/" was refused above, so
    // something is left after the cut.
    if (rest.back() == '/')
        rest.remove_suffix(1);
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // Each part is checked by itself: "received/a.tif" passes, while "a//b" fails on its empty
        // part and "a/../b" on the dots.
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        rest.remove_prefix(slash + 1);
    }
}

std::unique_ptr<LedgerZip> LedgerZip::open(const std::string& path) {
    int code = 0;
    auto zip = std::make_unique<Zip>();
    // libzip is opened on first use, not with the program.
    zip->api = fax::platform::zipLibrary();
    if (!zip->api) {
        failWith(path, fax::platform::zipLibraryFailure());
        return nullptr;
    }
    // ZIP_CHECKCONS asks libzip for stricter consistency checks, so a damaged archive can fail
    // here and not at a later read.
    zip->handle = zip->api->open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip->handle) {
        failWith(path, zip->api->errorText(code));
        return nullptr;
    }
    const zip_int64_t count = zip->api->getNumEntries(zip->handle, 0);
    // The sign is tested before the cast, which would turn -1 into a huge number. The bound also
    // limits the work of the index loop.
    if (count < 0 || static_cast<std::uint64_t>(count) > kMaxEntries) {
        failWith(path, "more than " + std::to_string(kMaxEntries) + " entries");
        return nullptr;
    }
    std::unique_ptr<LedgerZip> archive(new LedgerZip(std::move(zip), path));
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* raw = archive->m_zip->api->getName(archive->m_zip->handle, i, ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        const std::string name = raw;
        if (!isPlainName(name))
            continue;
        // The part before the first slash is recorded: "received/a.tif" makes "received" known
        // even if the zip has no entry for the folder itself.
        archive->m_folders.insert(name.substr(0, name.find('/')));
        if (name.back() != '/')
            archive->m_files.emplace(name, i);  // the first of two equal names wins
    }
    return archive;
}

LedgerZip::LedgerZip(std::unique_ptr<Zip> zip, std::string path)
    : m_zip(std::move(zip)), m_path(std::move(path)) {}

LedgerZip::~LedgerZip() = default;

// Knows files only. Entries ending in a slash were not put into this index.
bool LedgerZip::has(const std::string& name) const {
    return m_files.count(name) != 0;
}

bool LedgerZip::hasFolder(const std::string& dir) const {
    return m_folders.count(dir) != 0;
}

// Gives the entry to the sink in pieces, in order. A sink that returns false ends the run without
// an error set here, so a sink that can fail leaves the reporting to its caller.
template <class Sink>
bool LedgerZip::stream(const std::string& name, std::uint64_t limit, Sink&& sink) const {
    const auto found = m_files.find(name);
    if (found == m_files.end()) {
        failWith(m_path, "no entry " + name);
        return false;
    }
    const fax::platform::ZipLibrary* api = m_zip->api;
    zip_stat_t st;
    api->statInit(&st);
    // libzip marks which fields it filled in. Without the size flag the size means nothing, and
    // the checks below depend on it.
    if (api->statIndex(m_zip->handle, found->second, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        failWith(m_path, name + ": " + api->strerror(m_zip->handle));
        return false;
    }
    // Refused from the stated size, before any data is unpacked.
    if (st.size > limit) {
        failWith(m_path, name + ": larger than " + std::to_string(limit) + " bytes");
        return false;
    }
    zip_file_t* file = api->fopenIndex(m_zip->handle, found->second, 0);
    if (!file) {
        failWith(m_path, name + ": " + api->strerror(m_zip->handle));
        return false;
    }
    std::array<char, 64 * 1024> buffer;
    std::uint64_t total = 0;
    bool ok = true;
    while (true) {
        // Asked before each piece, so a stop request takes effect after at most 64 KiB more.
        if (fax::workstop::requested()) {
            failWith(m_path, name + ": stopped");
            ok = false;
            break;
        }
        const zip_int64_t got = api->fread(file, buffer.data(), buffer.size());
        if (got < 0) {
            failWith(m_path, name + ": " + api->fileStrerror(file));
            ok = false;
            break;
        }
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        // The stated size bounds what is read; a stream that says less than it holds stops.
        if (total > st.size || total > limit) {
            failWith(m_path, name + ": holds more than its header states");
            ok = false;
            break;
        }
        if (!sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            ok = false;
            break;
        }
    }
    // The loop leaves by break and never by return, so the entry is closed on every way out.
    api->fclose(file);
    // Fewer bytes than stated count as a failure too. The test of ok keeps an earlier error from
    // being replaced by this one.
    if (ok && total != st.size) {
        failWith(m_path, name + ": cut short");
        ok = false;
    }
    return ok;
}

bool LedgerZip::read(const std::string& name, std::uint64_t limit, std::string& out) const {
    // Collected in a local string, so the caller's text is unchanged when the read fails partway.
    std::string text;
    if (!stream(name, limit, [&text](std::string_view piece) {
            text.append(piece);
            return true;
        }))
        return false;
    out = std::move(text);
    return true;
}

bool LedgerZip::extract(const std::string& name, std::uint64_t limit,
                        const std::string& target) const {
    fax::platform::PendingFile pending(target);
    if (!pending.result()) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM,
                                     pending.result().message(target), "");
        return false;
    }
    if (!stream(name, limit, [&pending](std::string_view piece) { return pending.write(piece); })) {
        // A failed write shows in the pending file's own result, and only then is the error set
        // here. Otherwise stream has already given the reason, which must stand.
        if (!pending.result())
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM,
                                         pending.result().message(target), "");
        return false;
    }
    // Reached only after the entry has come through at its full stated size. The commit can still
    // fail and is reported like a failed write.
    if (const fax::platform::SaveResult saved = pending.commit(); !saved) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM, saved.message(target), "");
        return false;
    }
    return true;
}

}  // namespace fax::ledger
