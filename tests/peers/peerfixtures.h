// Test bases that run a peer for each test and skip, with the reason, where it cannot run.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/peers/hfaxdserver.h"
#include "tests/peers/scriptedappliance.h"
#include "tests/support/skipwithout.h"

namespace faxtest {

// The scenario entry of the scripted appliance's one account, "clerk" with password "pw".
inline constexpr const char* kClerkAccount = R"("accounts": {"clerk": {"password": "pw"}})";

// A fresh hfaxd with the default accounts for every test; skipped where it cannot run, failed
// where it can and does not start. A derived SetUp goes on only when !IsSkipped() and
// !HasFatalFailure().
class HfaxdTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_PEER(HfaxdServer::unavailableReason());
        ASSERT_EQ(server_.start(), "");
    }
    void TearDown() override { server_.stop(); }

    HfaxdServer server_;
};

// The scripted appliance, started by each test with its own scenario.
class ApplianceTest : public ::testing::Test {
protected:
    // False when the test must end: skipped where the appliance cannot run here, failed when it
    // did not start. Use as: if (!startAppliance(json)) return;
    [[nodiscard]] bool startAppliance(const std::string& scenarioJson = "{}") {
        if (std::string reason = ScriptedAppliance::unavailableReason(); !reason.empty()) {
            [&] { SKIP_WITHOUT_PEER(reason); }();
            return false;
        }
        std::string error = appliance_.start(scenarioJson);
        EXPECT_EQ(error, "");
        return error.empty();
    }
    void TearDown() override { appliance_.stop(); }

    ScriptedAppliance appliance_;
};

}  // namespace faxtest
