/*
 * Gathers listing lines and named byte entries in a LedgerContent, then packs them into one zip
 * archive with libzip. The add methods and setLog only fill two vectors in memory; page files are
 * read at that moment, and the archive is first touched in writeLedger. There each folder's lines
 * are joined into an entry "<folder>/listing", and the further entries follow. A test therefore
 * fills the content first and writes it last.
 */
#include "tests/ledger/ledgerwriter.h"

#include <zip.h>

#include <map>

#include "common/internal/faxrecvfiledata.h"
#include "common/internal/faxsendfiledata.h"
#include "tests/support/listingline.h"
#include "tests/support/testfiles.h"

namespace fax::test {

namespace {

// Finds the folder's lines or appends an empty listing, so folders reach the archive in the order
// of their first use. The reference points into content.listings and may dangle once another
// folder is added: push the line at once and do not keep it.
std::vector<std::string>& linesOf(LedgerContent& content, const std::string& folder) {
    for (auto& [name, lines] : content.listings)
        if (name == folder)
            return lines;
    content.listings.emplace_back(folder, std::vector<std::string>{});
    return content.listings.back().second;
}

}  // namespace

void LedgerContent::addReceived(const std::string& fileName, const std::string& sender,
                                const std::string& number, int pages,
                                const std::string& pagesPath) {
    // Read once, so the size in field n and the bytes of the entry agree. Without a page file the
    // size is 0 and no entry is added.
    const std::string data = pagesPath.empty() ? "" : readFile(pagesPath);
    linesOf(*this, "received")
        .push_back(
            listingLine(CFaxRecvFileData::getListFormat(), {{'f', fileName},
                                                            {'b', "14400"},
                                                            {'d', "g3"},
                                                            {'h', "0:45"},
                                                            {'i', sender},
                                                            {'j', number},
                                                            {'n', std::to_string(data.size())},
                                                            {'o', "demo"},
                                                            {'p', std::to_string(pages)},
                                                            {'r', "196"},
                                                            {'s', number},
                                                            {'t', "2026.12.18 09:30"}}));
    if (!pagesPath.empty())
        entries.emplace_back("received/" + fileName, data);
}

void LedgerContent::addJob(const std::string& folder, int job, const std::string& receiver,
                           const std::string& number, const std::string& state,
                           const std::string& pagesPath) {
    linesOf(*this, folder)
        .push_back(listingLine(CFaxSendFileData::getListFormat(), {{'j', std::to_string(job)},
                                                                   {'g', std::to_string(job)},
                                                                   {'R', receiver},
                                                                   {'S', "demo"},
                                                                   {'o', "demo"},
                                                                   {'a', state},
                                                                   {'v', number},
                                                                   {'p', "1"},
                                                                   {'y', "1"},
                                                                   {'z', "2026.12.18 09:30"}}));
    // Job 7 of "outbox" is stored as "outbox/7.tif", the same number as in fields j and g of its
    // line.
    if (!pagesPath.empty())
        entries.emplace_back(folder + "/" + std::to_string(job) + ".tif", readFile(pagesPath));
}

void LedgerContent::addLine(const std::string& folder, const std::string& line) {
    linesOf(*this, folder).push_back(line);
}

void LedgerContent::setLog(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    // A second call would append a second entry of this name, which zip_file_add refuses, so
    // writeLedger would then return false.
    entries.emplace_back("log/xferfaxlog", text);
}

bool writeLedger(const std::string& path, const LedgerContent& content) {
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return false;
    // libzip reads the sources when the archive is closed: the bytes stay here until then.
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& [folder, lines] : content.listings) {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        all.emplace_back(folder + "/listing", text);
    }
    // The vector must be complete before the first source is made: sources point into its strings,
    // and growing it later could move them.
    all.insert(all.end(), content.entries.begin(), content.entries.end());
    for (const auto& [name, data] : all) {
        zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
        const zip_int64_t index =
            source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        // The archive owns a source only once zip_file_add has succeeded, so a refused one is
        // freed here; zip_source_free ignores null. zip_discard then drops the archive without
        // writing it.
        if (index < 0) {
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
        if (content.stored &&
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
            zip_discard(zip);
            return false;
        }
    }
    return zip_close(zip) == 0;
}

std::string logLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            line += '\t';
        // Only index 13 gets quotes, so a line of fewer than 14 fields has none. The line end is
        // left to setLog.
        line += i == 13 ? "\"" + fields[i] + "\"" : fields[i];
    }
    return line;
}

}  // namespace fax::test
