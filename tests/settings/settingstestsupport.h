#pragma once
// Shared helpers of the configuration tests: a document on a private file, a save counter, and
// the independent reader of written files (xmllint).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/xml.h"
#include "platform/registry.h"
#include "settings/faxsettingsbaseclass.h"

namespace fax::test {

// Counts the saves that items and lists ask for and writes the document each time.
class CountingSaver : public IFaxSettingsHelper {
public:
    explicit CountingSaver(CXml* xml = nullptr) : m_xml(xml) {}
    void saveAll(bool writeFile) override {
        ++saves;
        if (writeFile && m_xml) {
            EXPECT_TRUE(m_xml->Save());
        }
    }
    int saves = 0;

private:
    CXml* m_xml;
};

// Both registry hives in files of the test's own directory, for the life of the object.
class PrivateRegistry {
public:
    explicit PrivateRegistry(const std::filesystem::path& dir)
        : m_registry(fax::platform::makeFileRegistry((dir / "hkcu.xml").string(),
                                                     (dir / "hklm.xml").string())) {
        fax::platform::setRegistry(m_registry.get());
    }
    ~PrivateRegistry() { fax::platform::setRegistry(nullptr); }

private:
    std::unique_ptr<fax::platform::Registry> m_registry;
};

// While alive, the calling thread obeys file permissions even as root: the capabilities that
// override them leave its effective set, and come back at the end.
class FilePermissionsApply {
public:
    FilePermissionsApply();
    ~FilePermissionsApply();
    FilePermissionsApply(const FilePermissionsApply&) = delete;
    FilePermissionsApply& operator=(const FilePermissionsApply&) = delete;

private:
    std::uint32_t m_effective[2] = {0, 0};
    bool m_changed = false;
};

// The text xmllint gives for an XPath expression on a file ("" when it matches nothing).
std::string xpath(const std::filesystem::path& file, const std::string& expression);

// A fresh directory below the test's working directory.
std::filesystem::path freshDir(const std::string& name);

}  // namespace fax::test
