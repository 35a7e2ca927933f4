#pragma once
// The configuration interface of a server's configuration folder, for both server generations.

#include <string>
#include <vector>

#include "ifaxhost.h"

class IServerConfig {
public:
    virtual ~IServerConfig() = default;

    // The account right that opens a configuration folder.
    static constexpr int CONFIG_RIGHT = 11;
    // Sub-codes of a configuration folder's ACTION_SERVER_SETTINGS; the older generation answers
    // LOAD, SAVE and CLIENT_UPDATE.
    enum SettingsStep {
        LOAD = 0,
        SAVE = 1,
        LINE_TEST = 2,
        BACKUP = 3,
        UPGRADE = 4,
        CLIENT_UPDATE = 5,
        FETCH_BOOK = 6,
        STORE_BOOK = 7,
        ABORT = 8,
    };

    // Reads the appliance's whole configuration; the object stays the folder's and is valid
    // until the next load or setConfigParam. Null on failure (reason in the last error).
    virtual IFaxHost::GLOBAL_PARAM* load() = 0;
    // Rebuilds the configuration from parallel lists of raw keys (entry k: key k with value k
    // for the object of prefix target k) and writes it to the appliance at once.
    virtual bool setConfigParam(std::vector<std::string>& targets, std::vector<std::string>& keys,
                                std::vector<std::string>& values) = 0;
    // Writes the configuration as changed through its interfaces to the appliance.
    [[nodiscard]] virtual bool save() = 0;
    // Appends the raw lines of the last load.
    virtual bool getConfigParam(std::vector<std::string>& lines) = 0;
};
