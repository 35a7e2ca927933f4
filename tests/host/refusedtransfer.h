#pragma once
// Transfers the server refuses, each followed by the session's next transfers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "tests/host/linkfixture.h"
#include "tests/support/testfiles.h"

namespace fax::test {

struct RefusedTransfer {
    const char* name;
    std::function<bool(LinkSession&)> run;  // must fail with the server's refusal
    const char* reason;                     // a part of the error it leaves
};

// Inside one session, each refusal followed by an upload that must arrive whole, then by a
// listing that must name it, then by a download that must bring it back byte for byte.
// serverTmp is where the server keeps the files of its "/tmp"; work is a local directory.
inline void expectTransfersAfterRefusals(LinkSession& link, const std::filesystem::path& serverTmp,
                                         const std::filesystem::path& work,
                                         const std::vector<RefusedTransfer>& refusals) {
    auto scope = link.access.logon(CServerConnection::LOGON_MAY_ASK);
    ASSERT_TRUE(scope->isOpen()) << FaxErrorHelper::getErrorMessage();
    int round = 0;
    for (const RefusedTransfer& refused : refusals) {
        SCOPED_TRACE(refused.name);
        auto refuse = [&](const char* next) {
            SCOPED_TRACE(next);
            EXPECT_FALSE(refused.run(link));
            EXPECT_THAT(FaxErrorHelper::getErrorMessage(), ::testing::HasSubstr(refused.reason));
            EXPECT_TRUE(link.connection.isConnected()) << "a refusal keeps the session";
        };
        // Larger than the socket buffers, so that a cut data connection shows.
        std::string data(300000, '\0');
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>((i * 31 + i / 509 + round) & 0xff);
        ++round;
        const std::filesystem::path upload = work / "upload.bin";
        writeFile(upload, data);

        refuse("then an upload");
        std::string serverPath;
        ASSERT_TRUE(link.access.storeFile(upload.string(), serverPath, false, nullptr))
            << FaxErrorHelper::getErrorMessage();
        ASSERT_EQ(serverPath.rfind("/tmp/", 0), 0u) << serverPath;
        const std::string name = serverPath.substr(5);
        EXPECT_EQ(readFile(serverTmp / name), data);

        refuse("then a listing");
        std::vector<std::string> names;
        ASSERT_TRUE(link.access.listFileNames("FileFmt %f", "/tmp", "", names))
            << FaxErrorHelper::getErrorMessage();
        EXPECT_THAT(names, ::testing::Contains(name));

        refuse("then a download");
        const std::filesystem::path download = work / "download.bin";
        ASSERT_TRUE(link.access.retrieveFile(serverPath, download.string(), false))
            << FaxErrorHelper::getErrorMessage();
        EXPECT_EQ(readFile(download), data);
        std::filesystem::remove(download);
    }
}

}  // namespace fax::test
