// Skipping a test whose independent peer or tool this machine lacks, except on CI.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace faxtest {

// True on CI, which installs every peer and tool: there one that cannot run fails its tests, so
// a run without them does not pass on skipped tests.
inline bool peersRequired() {
    const char* ci = std::getenv("CI");
    return ci && *ci && std::string_view(ci) != "false" && std::string_view(ci) != "0";
}

}  // namespace faxtest

// Ends the test when `reason` (why this machine cannot run a peer) is not empty: skipped, or
// failed where peers are required.
#define SKIP_WITHOUT_PEER(reason)                                         \
    do {                                                                  \
        if (const std::string whyNoPeer = (reason); !whyNoPeer.empty()) { \
            if (faxtest::peersRequired())                                 \
                FAIL() << whyNoPeer;                                      \
            GTEST_SKIP() << whyNoPeer;                                    \
        }                                                                 \
    } while (0)
