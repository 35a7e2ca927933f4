#pragma once
// Persistent named values (texts and 32-bit numbers) under backslash-separated key paths such
// as "Software\\Ternwick\\FaxDesk", in two hives: the current user's and the machine's. Key and
// value names compare without regard to ASCII case; an empty value name is the key's default.
//
// The file-backed registry keeps each hive in one XML file: the user's in
// <config dir>/faxdesk/registry.xml, the machine's in <install root>/etc/registry.xml. Changes
// are made under an exclusive lock on a lock file beside the hive and replace the hive
// atomically, so processes sharing a hive never lose each other's changes and readers always see
// a complete file. A hive that cannot be parsed is kept as "<hive>.corrupt" by the next change.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fax::platform {

enum class RegRoot { CurrentUser, LocalMachine };

// Every operation may be called from any thread. Failures (hive not readable or not writable,
// missing key or value, value of the other type) give false, nullopt or an empty list.
class Registry {
public:
    virtual ~Registry() = default;

    // Create the key and its parents as needed, then set the value.
    virtual bool setString(RegRoot root, const std::string& key, const std::string& name,
                           const std::string& value) = 0;
    virtual bool setNumber(RegRoot root, const std::string& key, const std::string& name,
                           std::uint32_t value) = 0;

    virtual std::optional<std::string> getString(RegRoot root, const std::string& key,
                                                 const std::string& name) = 0;
    virtual std::optional<std::uint32_t> getNumber(RegRoot root, const std::string& key,
                                                   const std::string& name) = 0;

    // False when the value (or key) does not exist. deleteKey removes the key's whole subtree.
    virtual bool deleteValue(RegRoot root, const std::string& key, const std::string& name) = 0;
    virtual bool deleteKey(RegRoot root, const std::string& key) = 0;

    virtual bool keyExists(RegRoot root, const std::string& key) = 0;
    // Names of the key's values in the order they were first set.
    virtual std::vector<std::string> valueNames(RegRoot root, const std::string& key) = 0;
};

// The default place of a hive file (computed from the environment at each call).
std::string defaultHivePath(RegRoot root);

// A file-backed registry on the given hive files; an empty path means the default place.
std::unique_ptr<Registry> makeFileRegistry(const std::string& currentUserFile,
                                           const std::string& localMachineFile);

// The process's registry: file-backed at the default places unless replaced.
Registry& registry();

// Tests: replace the process's registry (not owned; nullptr restores the file-backed one).
void setRegistry(Registry* replacement);

}  // namespace fax::platform
