#pragma once
// One configured local store file (section "storage" of the client configuration).

#include "ifaxconfiglist.h"

#include <string>
#include <utility>

class IFaxVaultConfig {
public:
    class CONFIG_DATA {
    public:
        CONFIG_DATA() = default;
        CONFIG_DATA(std::string path, std::string caption)
            : path(std::move(path)), caption(std::move(caption)) {}
        virtual ~CONFIG_DATA() = default;

        std::string path;     // full path of the store file
        std::string caption;  // the store's name in the folder tree
    };

    // The setters write the entry into the document at once; the file follows with the next
    // save.
    virtual ~IFaxVaultConfig() = default;
    virtual std::string getPath() = 0;
    virtual void setPath(const std::string& path) = 0;
    virtual std::string getCaption() = 0;
    virtual void setCaption(const std::string& caption) = 0;
};

class IFaxVaultConfigVector : public IFaxConfigList<IFaxVaultConfig, IFaxVaultConfig::CONFIG_DATA> {
};
