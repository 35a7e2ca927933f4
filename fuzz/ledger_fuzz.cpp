// Fax archive files from the appliance and other machines: every folder listed, every record's
// page file and the transfer log taken out. Whatever the input, nothing is written outside the
// root's own folder below TMPDIR, and that folder goes with the root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/faxfilehelper.h"
#include "desk/viewer/fax/ledger/faxledgerhelper.h"
#include "fuzz/fuzzfiles.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"

namespace {

namespace fs = std::filesystem;

const fs::path& tempDir() {
    static const fs::path dir = [] {
        const fs::path made = fuzz::workDir() / "tmp";
        fs::create_directories(made);
        setenv("TMPDIR", made.c_str(), 1);
        return made;
    }();
    return dir;
}

// Aborts unless path lies in the folder below TMPDIR that the root made.
void checkInside(const std::string& path, fs::path& rootFolder) {
    const fs::path parent = fs::path(path).parent_path();
    if (parent.parent_path() != tempDir())
        std::abort();
    if (rootFolder.empty())
        rootFolder = parent;
    else if (parent != rootFolder)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& tmp = tempDir();
    const std::string path = fuzz::writeInput("archive.zip", data, size);
    std::unique_ptr<IFaxFolder> root(FaxLedgerHelper::getFaxLedger(path));
    if (!root)
        return 0;
    if (root->getChildCount() != 4)
        std::abort();
    fs::path rootFolder;
    for (unsigned i = 0; i < 3; ++i) {
        std::vector<IFaxFile*> listed;
        root->getChild(i)->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &listed);
        for (IFaxFile* record : listed) {
            std::vector<std::string> paths;
            if (FaxFileHelper::handleFile(record, IFaxFolder::FILE_OPEN, -1, "", &paths))
                for (const std::string& page : paths)
                    checkInside(page, rootFolder);
            delete record;
        }
    }
    std::vector<FaxFileHelper::LOG_DATA> log;
    root->getChild(3)->handleFolder(IFaxFolder::ACTION_SERVER_LOG, -1, "", &log);
    root.reset();
    // Nothing is left below TMPDIR, and beside the input nothing was written.
    if (!fs::is_empty(tmp))
        std::abort();
    for (const auto& entry : fs::directory_iterator(fuzz::workDir())) {
        const std::string name = entry.path().filename().string();
        if (name != "archive.zip" && name != "tmp" && name != "home" && name != "runtime")
            std::abort();
    }
    return 0;
}
