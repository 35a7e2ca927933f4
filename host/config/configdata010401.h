#pragma once
// The settings objects of appliances from server version 010401 on, as the configuration folder
// fills and reads them: keys in, derived tables built, keys out.

#include <string>
#include <vector>

class IConfigData010401 {
public:
    virtual ~IConfigData010401() = default;
    // After all keys are in: builds what is derived from them. True.
    virtual bool parseTables() = 0;
    // One received key. False for a key the object does not take (the global object only).
    virtual bool setKey(std::string key, std::string value) = 0;
    // Before collecting: rebuilds what is derived from the tables. True.
    virtual bool formatTables() = 0;
    // Appends the keys to write, with their values, in table order. True.
    virtual bool collectKeys(std::vector<std::string>& keys, std::vector<std::string>& values) = 0;
    // Empties the object; without keepMask the plug-in mask follows the account again.
    virtual void reset(bool keepMask) = 0;
};
