/*
 * Controls a loadable test library through its exported C functions and points the process-wide
 * registry at it for the length of one test. The dynamic loader keeps one copy of a library per
 * process, so a scenario set through this handle also governs code that opens the same path.
 */
#pragma once
// The test provider of the system address book (wabtestprovider.c), loaded by the tests too
// so that they can choose its scenario and count what it handed out, and a fixture that
// names it in a private machine registry.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dial/wabaddressbook.h"
#include "dialiotestutil.h"
#include "platform/registry.h"

constexpr int kScenarioNormal = 0;
constexpr int kScenarioOpenFails = 1;
constexpr int kScenarioOnlyTopContainer = 2;
constexpr int kScenarioListHoldsItself = 3;
constexpr int kScenarioNoAddrBook = 4;

class TestProvider {
public:
    TestProvider() : m_handle(dlopen(FAXWAB_PROVIDER_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~TestProvider() {
        if (m_handle)
            dlclose(m_handle);
    }
    // A copy would call dlclose a second time for a single dlopen.
    TestProvider(const TestProvider&) = delete;
    TestProvider& operator=(const TestProvider&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    void setScenario(int scenario) { get<void (*)(int)>("FaxWabTestSetScenario")(scenario); }
    int outstanding() { return get<int (*)()>("FaxWabTestOutstanding")(); }
    const char* fileName() { return get<const char* (*)()>("FaxWabTestFileName")(); }
    std::uint32_t flags() { return get<std::uint32_t (*)()>("FaxWabTestFlags")(); }

private:
    // F must match the exported function's real signature, as the cast checks nothing. A missing
    // name yields a null pointer that the callers above call at once, so check loaded() first.
    template <typename F>
    F get(const char* name) {
        return reinterpret_cast<F>(dlsym(m_handle, name));
    }
    void* m_handle;
};

class WabProviderTest : public dialio::DirTest {
protected:
    void SetUp() override {
        dialio::DirTest::SetUp();
        ASSERT_TRUE(m_provider.loaded()) << dlerror();
        m_registry = fax::platform::makeFileRegistry(Path("user.xml"), Path("machine.xml"));
        fax::platform::setRegistry(m_registry.get());
        SetProviderPath(std::string(FAXWAB_PROVIDER_PATH));
        // The scenario lives in the library, not in this object, so one left by an earlier test
        // could otherwise persist.
        m_provider.setScenario(kScenarioNormal);
    }
    // setRegistry was given a raw pointer, so it is cleared before m_registry is destroyed with
    // the fixture.
    void TearDown() override { fax::platform::setRegistry(nullptr); }

    // nullopt deletes the value, while an empty string still writes one.
    void SetProviderPath(const std::optional<std::string>& path) {
        using fax::platform::RegRoot;
        if (path)
            m_registry->setString(RegRoot::LocalMachine, WAB::AddressBook::DLL_PATH_KEY, "", *path);
        else
            m_registry->deleteValue(RegRoot::LocalMachine, WAB::AddressBook::DLL_PATH_KEY, "");
    }

    TestProvider m_provider;
    std::unique_ptr<fax::platform::Registry> m_registry;
};
