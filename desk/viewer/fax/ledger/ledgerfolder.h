#pragma once
// The folders of an opened archive file: the root owns the zip and the folder its entries are
// taken out to; its four children list their records from their listing, hand out page files
// and read the transfer log.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/faxfolder.h"
#include "desk/viewer/fax/ledger/ledgerzip.h"

namespace fax::ledger {

// Bounds of what one entry may hold.
inline constexpr std::uint64_t kListingLimit = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kPageFileLimit = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kLogLimit = std::uint64_t{64} << 20;

// The zip folder of an archive folder type: "received", "outbox", "done", "log"; empty for
// other types.
std::string folderDir(IFaxFolder::ENUM_TYPE type);
// The entry holding a record's pages: "<dir>/<id>", ".tif" added unless the id ends in it;
// empty when the id is no plain file name.
std::string pageEntry(const std::string& dir, const std::string& id);

class CLedgerRoot final : public CFaxFolder {
public:
    CLedgerRoot(std::unique_ptr<LedgerZip> zip, const std::string& name);
    // Removes the extracted files with their folder.
    ~CLedgerRoot() override;

    int getFileCount() override { return 0; }
    int getUnreadCount() override { return 0; }
    int isCatgory(ENUM_CATGORY category) override;

    const LedgerZip& zip() const { return *m_zip; }
    // The entry written to a file of the root's own folder, named by the root (never after the
    // entry); an entry already taken out gives the same file again. Empty with the last error
    // set on failure. Any thread: it reads the archive through a handle of its own.
    [[nodiscard]] std::string takeOut(const std::string& entry, std::uint64_t limit);

private:
    int doHandleFiles(std::vector<std::string> names, std::vector<IFaxFile*>* files,
                      unsigned action, int subCode, const std::string& text, void* data) override;
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string& text, void* data) override;
    unsigned doGetAction() override { return 0; }
    int onExpanding(int) override { return 1; }

    std::unique_ptr<LedgerZip> m_zip;
    std::mutex m_takeLock;  // guards the three below
    std::string m_folder;   // made on first use, with a trailing "/"
    std::map<std::string, std::string> m_taken;
    unsigned m_files = 0;
};

class CLedgerFolder final : public CFaxFolder {
public:
    CLedgerFolder(CLedgerRoot* root, ENUM_TYPE type, unsigned captionId);

    int getFileCount() override { return m_count; }
    int getUnreadCount() override { return 0; }
    int isCatgory(ENUM_CATGORY category) override;

    // Taking out a record's page file, made while the record lives and run on any thread while
    // the root exists; null when the record has no plain page entry (the last error says so).
    std::function<std::string()> pageFileWork(IFaxFile* record);

protected:
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override;

private:
    int doHandleFiles(std::vector<std::string> names, std::vector<IFaxFile*>* files,
                      unsigned action, int subCode, const std::string& text, void* data) override;
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string& text, void* data) override;
    unsigned doGetAction() override;
    int onExpanding(int) override { return 1; }

    int listFiles(std::vector<IFaxFile*>* files);
    int readLog(void* data);

    CLedgerRoot* m_root;
    int m_count = 0;
};

}  // namespace fax::ledger
