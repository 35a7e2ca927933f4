// The configuration file and the settings store's hive files, as found on disk.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzzfiles.h"
#include "platform/registry.h"
#include "settings/configfactory.h"

// The first byte picks the reader and the rest becomes its file: with bit 0 set, the configuration
// file that a CConfigFactory loads, otherwise the user hive behind a file registry. Results are
// dropped, since the calls are there to exercise the reading.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    namespace fs = std::filesystem;
    if (data[0] & 1) {
        const fs::path dir = fuzz::workDir() / "config";
        // Clears what an earlier input left in the directory, so that the factory finds only the
        // file written next.
        fs::remove_all(dir);
        fs::create_directories(dir);
        fuzz::writeInput("config/" + std::string(CConfigFactory::kDefaultFileName), data + 1,
                         size - 1);
        CConfigFactory factory(nullptr, dir.string(), "");
        factory.setNoSave(true);
        factory.getOptionConfig();
        factory.getNetworkConfig();
        factory.getConnectConfigs();
        factory.getVaultConfigs();
        factory.getRules();
    } else {
        const std::string hive = fuzz::writeInput("user.xml", data + 1, size - 1);
        // Only the user hive carries input; this function writes nothing to machine.xml itself.
        auto store =
            fax::platform::makeFileRegistry(hive, (fuzz::workDir() / "machine.xml").string());
        using fax::platform::RegRoot;
        store->getString(RegRoot::CurrentUser, "Software\\Ternwick\\FaxDesk", "Path");
        store->getNumber(RegRoot::CurrentUser, "Software\\Ternwick\\FaxDesk", "Port");
        store->valueNames(RegRoot::CurrentUser, "Software");
        store->keyExists(RegRoot::CurrentUser, "Software\\Ternwick");
    }
    return 0;
}
