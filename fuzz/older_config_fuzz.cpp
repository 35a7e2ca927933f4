// The settings files of appliances before 010401, as fetched from the appliance: key files,
// port files, rule files and the table lines of config and hfaxd.conf, read and written back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzfiles.h"
#include "host/config/olderkeys.h"
#include "host/config/portconfigdata.h"
#include "host/config/serverconfigdata.h"

// Whether a write succeeds does not matter here, only that none crashes or misbehaves.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte holds the choices made below, so an empty input has nothing to run; a single
    // byte gives an empty settings file.
    if (size == 0)
        return 0;
    namespace older = fax::config::older;
    // Bit 7 clear means UTF-8, whichever case the low two bits choose.
    const bool utf8 = (data[0] & 0x80) == 0;
    const std::string path = fuzz::writeInput("settings", data + 1, size - 1);
    bool changed = false;
    bool restart = false;
    switch (data[0] & 3) {
        case 0: {
            CServerConfigData settings(nullptr);
            settings.reset();
            // The bits above the case number pick one of three key files: a first byte of 0x14
            // gives 5 % 3 = 2. The same index selects the separator, so file and separator always
            // match.
            const int file = (data[0] >> 2) % 3;
            settings.loadKeyFile(file, path, older::kSeparators[file], utf8);
            settings.checkValues();
            // Saves over the file just loaded; the next input truncates it again.
            static_cast<void>(
                settings.saveKeyFile(file, path, older::kSeparators[file], utf8, changed, restart));
            break;
        }
        case 1: {
            CPortConfigData port(nullptr);
            // This loader takes a directory, ending in a slash, and a file name, so "settings"
            // must stay the name passed to writeInput above.
            if (port.load(fuzz::workDir().string() + "/", "settings", utf8)) {
                port.checkValues();
                static_cast<void>(port.save(utf8, changed, restart));
            }
            break;
        }
        case 2: {
            CServerConfigData settings(nullptr);
            settings.reset();
            // All four rule readers get the same bytes. Every load comes before the first save,
            // because the saves go to the same path and a later load could otherwise read
            // rewritten text instead of the input.
            settings.loadPassRules(path, utf8);
            settings.loadDestRules(path, nullptr);
            settings.loadRecvRules(path, nullptr);
            settings.loadPrintRules(path, utf8);
            settings.checkValues();
            static_cast<void>(settings.savePassRules(path, utf8));
            static_cast<void>(settings.saveDestRules(path, nullptr));
            static_cast<void>(settings.saveRecvRules(path, nullptr));
            static_cast<void>(settings.savePrintRules(path, utf8));
            break;
        }
        // Low bits 3: the table lines, again all read from one file before anything is written to
        // that path.
        default: {
            CServerConfigData settings(nullptr);
            settings.reset();
            settings.loadPrinters(path, utf8);
            settings.loadScanSpeedDials(path, utf8);
            settings.loadStores(path, utf8);
            settings.loadLdapMappings(path, utf8);
            settings.loadMfpDevices(path, utf8);
            settings.loadEventOutputs(path, utf8);
            settings.loadSwitchTimes(path, utf8);
            settings.checkValues();
            settings.appendPrinters(path, utf8);
            settings.appendScanSpeedDials(path, utf8);
            settings.appendStores(path, utf8);
            settings.appendLdapMappings(path, utf8);
            settings.appendMfpDevices(path, utf8);
            settings.appendEventOutputs(path, utf8);
            settings.appendRecvRejectTimes(path, utf8);
            settings.appendSendControlTimes(path, utf8);
            break;
        }
    }
    return 0;
}
