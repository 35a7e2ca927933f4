#pragma once
// Writes fax archive files as the archive library reads them (README, "Fax archive files"):
// each folder's listing from its lines, then the further entries (page files, the transfer log,
// or anything a test wants inside) in the order given.

#include <string>
#include <utility>
#include <vector>

namespace fax::test {

struct LedgerContent {
    // Folder ("received", "outbox", "done") and its listing lines, without line ends.
    std::vector<std::pair<std::string, std::vector<std::string>>> listings;
    // Entry name and bytes.
    std::vector<std::pair<std::string, std::string>> entries;
    // Entries stored without compression.
    bool stored = false;

    // A received fax: its listing line and, when pagesPath is given, its page file.
    void addReceived(const std::string& fileName, const std::string& sender,
                     const std::string& number, int pages, const std::string& pagesPath = "");
    // A send job of "outbox" or "done": its listing line and, when pagesPath is given, the
    // document "<folder>/<job>.tif".
    void addJob(const std::string& folder, int job, const std::string& receiver,
                const std::string& number, const std::string& state,
                const std::string& pagesPath = "");
    // The listing line as it stands (a raw line of a test).
    void addLine(const std::string& folder, const std::string& line);
    // The transfer log "log/xferfaxlog".
    void setLog(const std::vector<std::string>& lines);
};

// Writes the archive; false when libzip fails.
bool writeLedger(const std::string& path, const LedgerContent& content);

// A transfer-log line: the tab-separated fields given, field 0 first, the reason (field 13)
// quoted.
std::string logLine(const std::vector<std::string>& fields);

}  // namespace fax::test
