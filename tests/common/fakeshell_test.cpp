#include "tests/support/fakeshell.h"

#include <gtest/gtest.h>

#include <chrono>

#include <string>
#include <thread>
#include <vector>

// Later suites drive the libraries' worker threads against this fake; it must neither lose
// nor tear a call made concurrently, and its scripted answers must keep the shell's contract.
TEST(FakeShell, RecordsConcurrentCallersAndAnswersInScriptOrder) {
    fax::test::FakeShell shell;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&shell, t] {
            for (int i = 0; i < 100; ++i) {
                shell.showStatusText(t, "worker " + std::to_string(t));
                shell.getStatusListener()->onFolderEvent(5, nullptr);
            }
        });
    EXPECT_TRUE(shell.listener().waitForFolderEvents(400, std::chrono::seconds(10)));
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(shell.callCount("showStatusText"), 400u);
    for (const auto& s : shell.statusTexts())
        EXPECT_EQ(s.text, "worker " + std::to_string(s.kind));

    shell.scriptLogin({true, "alice", "secret", 1});
    std::string user = "u", password = "p";
    int remember = 0;
    EXPECT_EQ(shell.askLogin(&user, &password, &remember, "why"), 1);
    EXPECT_EQ(user + password + std::to_string(remember), "alicesecret1");
    // Scripts used up: cancel, and the values stay.
    EXPECT_EQ(shell.askLogin(&user, &password, &remember, "again"), 0);
    EXPECT_EQ(user + password + std::to_string(remember), "alicesecret1");
    ASSERT_EQ(shell.logins().size(), 2u);
    EXPECT_EQ(shell.logins()[1].user, "alice");
    EXPECT_EQ(shell.logins()[1].message, "again");

    shell.scriptMessage(IDNO);
    EXPECT_EQ(shell.showMessage("q?", 0, MB_YESNO, 0), IDNO);
    EXPECT_EQ(shell.showMessage("ok", 5, MB_OK, 0), IDOK);

    delete shell.beginWait();
    CWaitCursor* open = shell.beginWait();
    EXPECT_EQ(shell.waitsBegun(), 2);
    EXPECT_EQ(shell.waitsOpen(), 1);
    delete open;
    EXPECT_EQ(shell.waitsOpen(), 0);
}
