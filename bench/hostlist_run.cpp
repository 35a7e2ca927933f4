// The client side of FaxHostBench: one server-link session against a stock server, as its own
// process linking only the server link and what it needs. Arguments: the port and the listing
// ("full": the client's own job format, every line made into a record; "raw": the same format,
// lines dropped; "short": a short format, lines dropped). Prints the count of lines listed (full:
// of records made).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "host/link/serveraccess.h"
#include "host/link/serverconnection.h"
#include "tests/common/recordfakes.h"
#include "tests/support/fakeconnectconfig.h"

namespace {

// The short format: the one the stock client lists with.
constexpr const char* kJobFormat = "%-4j %3i %1a %6.6o %-12.12e %5P %5D %7z %.25s";

constexpr const char* kListingNames[] = {"full", "raw", "short"};

enum class Listing { Full, Raw, Short };

int linkSession(int port, Listing kind) {
    const bool full = kind == Listing::Full;
    auto features = fax::test::FakeConnectConfig::oldServer();
    features.insert(IFaxConnectConfig::FEATURE_NO_SERVER_MAC);
    fax::test::FakeConnectConfig config("127.0.0.1", port, "guest", "unused", features);
    CServerConnection connection(nullptr, &config);
    CServerAccess access(&connection);
    FakeFolder outbox(IFaxFolder::TYPE_SERVER_OUTBOX, "outbox");
    std::string format;
    if (!CServerConnection::quoteArgument(
            kind == Listing::Short ? kJobFormat : FaxFileHelper::getServerQueryFullFmt(&outbox),
            format))
        return 1;
    // Lines are made into records as the listing arrives, as the server folders do.
    std::size_t count = 0;
    std::vector<std::unique_ptr<IFaxFile>> records;
    const bool listed = access.listLines("JOBFMT " + format, "sendq", "", [&](std::string& line) {
        if (!full) {
            ++count;
            return;
        }
        records.emplace_back(FaxFileHelper::parseServerJobLine(&outbox, &config, nullptr, line));
        count += records.back() != nullptr;
    });
    if (!listed) {
        std::cerr << "listing failed: " << FaxErrorHelper::getErrorMessage() << "\n";
        return 1;
    }
    std::printf("%zu\n", count);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const auto* name = std::find_if(std::begin(kListingNames), std::end(kListingNames),
                                    [&](const char* n) { return std::strcmp(n, argv[2]) == 0; });
    if (name == std::end(kListingNames))
        return 2;
    return linkSession(std::atoi(argv[1]), static_cast<Listing>(name - std::begin(kListingNames)));
}
