/*
 * Tests that feed command lines to the notifier and check where a print job ends up: handed to a
 * client over a local socket, or saved to a file the user picks. The fixture replaces the
 * notifier's outside contacts with hooks (printer options from a map, program starts recorded,
 * waits counted) and runs a real socket listener that collects messages under a lock. A test sets
 * the options, starts or stops the listener, sends the arguments through HandlePrintJob or calls a
 * single method, then compares messages, files and counters. The last two tests start the built
 * programs as child processes, one against a real CUPS server and one for the PDF generator.
 */
#include "print/jobnotify/faxjobnotifyapp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/printpipe/printpipe.h"
#include "platform/process.h"
#include "tests/common/pagetools.h"
#include "tests/peers/cupsserver.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace {

// The fixture's option reader knows this name and the empty one. The listener's socket path is
// built from it too, so a job for another printer would not reach the listener.
const std::string kPrinter = "OrvexPrinter200";

// Ordered by type first and path second, so a sorted list puts the type 0 messages before the type
// 1 message whatever their arrival order was.
struct Message {
    int type;
    std::string path;
    bool operator==(const Message&) const = default;
    bool operator<(const Message& o) const {
        return type != o.type ? type < o.type : path < o.path;
    }
};

// Lets a failed comparison print the messages as readable pairs such as {1, /dir/page.tif}. It
// sits in the same namespace as Message, where GoogleTest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Message& m) {
    return out << "{" << m.type << ", " << m.path << "}";
}

// The pages of a PDF drawn back into a fax TIFF by Ghostscript.
std::string pdfAsFaxTiff(const std::string& pdf) {
    const std::string tiff = pdf + ".check.tif";
    fax::platform::SpawnOptions wait;
    // The caller reads the TIFF as soon as this function returns, so Ghostscript must have
    // finished by then.
    wait.wait = true;
    // AdjustWidth=0 stops the fax device from changing near-standard widths to a standard one.
    // Without it the width checks would measure Ghostscript's correction instead of the PDF's own
    // page size.
    fax::platform::startProcess({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg4",
                                 "-dAdjustWidth=0", "-r204x196", "-sOutputFile=" + tiff, pdf},
                                wait);
    return tiff;
}

// The client's side of the socket, and a notifier whose printer options are a map.
class JobNotifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fax::platform::userRuntimeDir();
        // A fatal failure in SetUp keeps the test body from running, so no test builds its paths
        // on an empty directory name.
        ASSERT_FALSE(dir.empty());
        app.readPrinterOption = [this](const std::string& printer,
                                       const std::string& option) -> std::optional<std::string> {
            // Two kinds of absence are kept apart here: an unknown printer gives nullopt, while a
            // known printer without the option gives an empty string. The notifier takes different
            // roads for them, see PrinterData.
            if (printer != kPrinter && !printer.empty())
                return std::nullopt;  // a printer CUPS does not know
            auto it = options.find(option);
            return it == options.end() ? std::string() : it->second;
        };
        // Reports success without starting anything, so a client comes up only when a test calls
        // listen() itself.
        app.startProgram = [this](const std::string& program) {
            started.push_back(program);
            return true;
        };
        // Counting instead of sleeping keeps the tests fast and makes the number of waits
        // something they can check.
        app.pause = [this] { ++pauses; };
    }

    void listen() {
        std::string error;
        // The handler runs on the server's reader threads while the test thread reads the same
        // vector, so both sides take the lock.
        ASSERT_TRUE(server.start(
            fax::platform::printPipeSocketPath(fax::platform::userName(), kPrinter),
            [this](const fax::platform::PRINT_PIPE_DATA& data) {
                std::lock_guard<std::mutex> guard(lock);
                received.push_back({data.type, fax::platform::printPipeFilePath(data)});
            },
            &error))
            << error;
    }

    // The messages the listener has taken, once `count` have arrived (or after five seconds),
    // sorted: each connection has its own reader, so they may be handled in any order.
    std::vector<Message> messages(std::size_t count) {
        for (int i = 0; i < 500; ++i) {
            {
                // The guard lives only in this inner block, so the lock is free during the sleep
                // and the readers can add messages. After the time limit the function returns what
                // it has, and the caller's comparison shows the shortfall.
                std::lock_guard<std::mutex> guard(lock);
                if (received.size() >= count)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard<std::mutex> guard(lock);
        // A sorted copy leaves the arrival order in the shared vector untouched. With a count of
        // zero the loop ends at once, so an empty result alone does not prove that nothing is
        // still on its way.
        std::vector<Message> sorted = received;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

    void notify(const std::vector<std::string>& args) {
        // The first entry stands for the program name, as in a real argv. The pointers refer to
        // the strings in args, which outlive the call below.
        std::vector<const char*> argv = {"FaxJobNotify"};
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        app.HandlePrintJob(static_cast<int>(argv.size()), argv.data());
    }

    std::string dir;
    CFaxJobNotifyApp app;
    std::map<std::string, std::string> options;
    std::vector<std::string> started;
    int pauses = 0;
    fax::platform::PrintPipeServer server;
    std::mutex lock;
    std::vector<Message> received;
};

TEST_F(JobNotifyTest, RoadsOfTheHandOver) {
    listen();
    const std::string spool = dir + "/FAX20261217101500_1.spl";
    const std::string tiff = dir + "/FAX20261217101500_1.tif";
    const std::string page = dir + "/page.oif";
    // Type "2" gives a single type 1 message with the spool file unchanged. The other rows that
    // send anything give two messages of type 0 and then one of type 1. An empty or unreadable
    // type behaves like "0", and only a .spl file is converted; page.oif goes out under its own
    // path.
    struct Row {
        const char* name;
        std::string notifyType;
        std::vector<std::string> args;
        std::vector<Message> expected;
        bool tiffMade;
    } rows[] = {
        {"type_2_sends_the_spool_file_as_it_is", "2", {"-S", kPrinter, spool}, {{1, spool}}, false},
        {"missing_type_converts_and_sends_the_tiff",
         "",
         {"-S", kPrinter, spool},
         {{0, tiff}, {0, tiff}, {1, tiff}},
         true},
        {"unreadable_type_converts",
         "fax",
         {"-s", kPrinter, spool},
         {{0, tiff}, {0, tiff}, {1, tiff}},
         true},
        {"other_files_are_sent_as_given",
         "0",
         {"-S", kPrinter, page},
         {{0, page}, {0, page}, {1, page}},
         false},
        {"doubled_separators_are_made_single",
         "3",
         {"-S", kPrinter, dir + "//page.oif"},
         {{0, page}, {0, page}, {1, page}},
         false},
        {"empty_file_sends_nothing", "", {"-S", kPrinter}, {}, false},
        {"no_switch_sends_nothing", "2", {kPrinter, spool}, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        received.clear();
        // A TIFF left by an earlier row would make the tiffMade check pass or fail for the wrong
        // reason.
        std::filesystem::remove(tiff);
        pagetools::makePdf(spool, 2);
        options = {{"NotifyType", row.notifyType}};
        notify(row.args);
        // A last message, so that a row expecting none still sees every message that came.
        fax::platform::sendPrintPipeMessage(
            fax::platform::printPipeSocketPath(fax::platform::userName(), kPrinter),
            fax::platform::makePrintPipeData(9, "end", kPrinter));
        std::vector<Message> expected = row.expected;
        // Type 9 sorts behind the job's own messages. The second row therefore waits for four: two
        // of type 0, one of type 1 and the end marker. The rows that expect nothing wait for the
        // marker alone.
        expected.push_back({9, "end"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(messages(expected.size()), expected);
        EXPECT_EQ(std::filesystem::exists(tiff), row.tiffMade);
        EXPECT_TRUE(std::filesystem::exists(spool));
    }
    // The listener was up for the whole test, so no job had cause to start the client's program or
    // to wait for it.
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(pauses, 0);
    // The whole file is compared after several jobs, so the trace must hold the pipe name once and
    // not grow with each run.
    EXPECT_EQ(fax::test::readFile(CFaxJobNotifyApp::traceFilePath()),
              fax::platform::printPipeName(fax::platform::userName(), kPrinter));
}

TEST_F(JobNotifyTest, SpoolFileBecomesFaxPages) {
    listen();
    // The extension is in capitals on purpose: .SPL must be recognised like .spl, and the result
    // still ends in .tif.
    const std::string spool = dir + "/FAX20261217101500_2.SPL";
    pagetools::makePdf(spool, 3);
    notify({"-S", kPrinter, spool});
    const std::string tiff = dir + "/FAX20261217101500_2.tif";
    EXPECT_EQ(messages(3).back(), (Message{1, tiff}));  // sorted: the type-1 message is last
    const auto pages = pagetools::tiffdump(tiff);
    // Fatal, because the next lines index the first page.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].width, 1728);
    EXPECT_NEAR(pages[0].yres, 196, 1);
}

// No client at first: the printer's program is started once, and the notifier waits for it.
TEST_F(JobNotifyTest, ClientStartedByTheNotifierGetsTheJob) {
    // The option carries arguments, but the check on the started programs below expects the path
    // alone, cut at the space.
    options = {{"Application", "/opt/faxdesk/bin/FaxDesk -M 1"}};
    const std::string page = dir + "/page.oif";
    // Each failed send waits once and tries again, with two waits for the whole job. If the client
    // comes up in the second wait, the first message is already lost, the second gets through on
    // its retry and the third goes straight out: one message of type 0 and one of type 1.
    struct Row {
        const char* name;
        int listenAtPause;  // the client listens from this pause on; 0: never
        std::vector<Message> expected;
        int pauses;
    } rows[] = {
        {"client_up_after_one_wait", 1, {{0, page}, {0, page}, {1, page}}, 1},
        // The job's two waits are spent; its last message is still tried once.
        {"client_up_after_two_waits", 2, {{0, page}, {1, page}}, 2},
        {"no_client", 0, {}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new object for each row, so that nothing kept from an earlier job can change the
        // number of starts or waits.
        CFaxJobNotifyApp fresh;
        fresh.readPrinterOption = app.readPrinterOption;
        fresh.startProgram = app.startProgram;
        started.clear();
        received.clear();
        // The previous row may have left the listener running, and each row has to begin without a
        // client.
        server.stop();
        int pause = 0;
        // The listener starts inside the hook, so it is ready before the notifier goes on to its
        // retry. The first pause counts as 1, so a row with 0 never matches.
        fresh.pause = [&] {
            if (++pause == row.listenAtPause)
                listen();
        };
        std::vector<const char*> argv = {"FaxJobNotify", "-S", kPrinter.c_str(), page.c_str()};
        fresh.HandlePrintJob(4, argv.data());
        // Comparing the whole list also proves that the program was started once, even in the rows
        // with two waits.
        EXPECT_EQ(started, std::vector<std::string>{"/opt/faxdesk/bin/FaxDesk"});
        EXPECT_EQ(pause, row.pauses);
        EXPECT_EQ(messages(row.expected.size()), row.expected);
    }
}

// The result tells whether the client got the message, also when it came up during the wait.
TEST_F(JobNotifyTest, SendTellsWhetherTheClientGotTheMessage) {
    options = {{"Application", "/opt/faxdesk/bin/FaxDesk"}};
    const std::string page = dir + "/page.oif";
    struct Row {
        const char* name;
        bool listening;
        bool upDuringTheWait;
        bool sent;
        int pauses;
    } rows[] = {
        {"client_listening", true, false, true, 0},
        {"client_up_during_the_wait", false, true, true, 1},
        {"no_client", false, false, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first row leaves the listener up; without this stop the later rows would find a
        // client at their first attempt.
        server.stop();
        if (row.listening)
            listen();
        CFaxJobNotifyApp fresh;
        fresh.readPrinterOption = app.readPrinterOption;
        fresh.startProgram = app.startProgram;
        int pause = 0;
        // Only the row that wants it gets a client here. In the last row the retry fails too, and
        // the send reports false after a single wait.
        fresh.pause = [&] {
            ++pause;
            if (row.upDuringTheWait)
                listen();
        };
        int counter = 0;
        EXPECT_EQ(fresh.SendJobToClient(fax::platform::kPrintPipeFileReady, page, kPrinter, counter,
                                        true),
                  row.sent);
        EXPECT_EQ(pause, row.pauses);
    }
}

// A spool file that cannot be converted is handed over as it is, marked as failed: the client
// tells its user without converting it again.
TEST_F(JobNotifyTest, UnconvertibleSpoolIsHandedOverAsFailed) {
    listen();
    const std::string spool = dir + "/FAX20261217101500_8.spl";
    // Plain text under a .spl name makes the conversion fail while the file itself can still be
    // handed over.
    fax::test::writeFile(spool, "not a print job");
    notify({"-S", kPrinter, spool});
    // The messages come back sorted by type, so this order relies on the probe's value being lower
    // than the failure's. The probes carry the spool path too, not that of a TIFF that was never
    // made.
    EXPECT_EQ(messages(3), (std::vector<Message>{{fax::platform::kPrintPipeProbe, spool},
                                                 {fax::platform::kPrintPipeProbe, spool},
                                                 {fax::platform::kPrintPipeFileFailed, spool}}));
    // A failed conversion must not leave a partial TIFF beside the spool file.
    EXPECT_FALSE(std::filesystem::exists(dir + "/FAX20261217101500_8.tif"));
    std::filesystem::remove(spool);
}

TEST_F(JobNotifyTest, PrinterData) {
    // An unknown printer gives type 1, the save road, while a known printer with no value gives 0.
    // " 1" shows that a leading space is accepted. "/usr/bin/FaxDesk -M 1" is cut to its path, and
    // "/bi" is too short to count as a program, which leaves the output string empty.
    struct Row {
        const char* name;
        std::string printer;
        std::map<std::string, std::string> options;
        int notifyType;
        bool hasProgram;
        std::string program;
    } rows[] = {
        {"unknown_printer_saves", "NoSuchPrinter", {}, 1, false, ""},
        {"missing_values", kPrinter, {}, 0, false, ""},
        {"program_with_arguments",
         kPrinter,
         {{"NotifyType", "2"}, {"Application", "/usr/bin/FaxDesk -M 1"}},
         2,
         true,
         "/usr/bin/FaxDesk"},
        {"too_short_program",
         kPrinter,
         {{"NotifyType", " 1"}, {"Application", "/bi"}},
         1,
         false,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture's option reader looks into this member at each call, so the new values apply
        // without setting the hook again.
        options = row.options;
        EXPECT_EQ(app.ReadNotifyType(row.printer), row.notifyType);
        std::string program;
        EXPECT_EQ(app.ReadPrinterApplication(row.printer, program), row.hasProgram);
        EXPECT_EQ(program, row.program);
    }
}

TEST_F(JobNotifyTest, SaveTargets) {
    // The name is also the input. For a TIFF, an ending of .TIF is kept as it is. For a PDF,
    // ".pdf" counts anywhere in the name but only in small letters: "report.pdf.old" stays
    // unchanged, while "Report.PDF" becomes "Report.PDF.pdf".
    struct Row {
        const char* name;
        std::string tiff;
        std::string pdf;
    } rows[] = {
        {"20261217101500", "/d/20261217101500.tif", "/d/20261217101500.pdf"},
        {"scan.TIF", "/d/scan.TIF", "/d/scan.TIF.pdf"},
        {"report", "/d/report.tif", "/d/report.pdf"},
        {"report.pdf.old", "/d/report.pdf.old.tif", "/d/report.pdf.old"},
        {"Report.PDF", "/d/Report.PDF.tif", "/d/Report.PDF.pdf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CFaxJobNotifyApp::saveTiffTarget("/d", row.name), row.tiff);
        EXPECT_EQ(CFaxJobNotifyApp::savePdfTarget("/d", row.name), row.pdf);
    }
}

TEST_F(JobNotifyTest, SaveRoad) {
    options = {{"NotifyType", "1"}};
    const std::string out = dir + "/saved";
    std::filesystem::create_directories(out);
    std::vector<std::string> opened;
    app.openFile = [&](const std::string& file) {
        opened.push_back(file);
        return true;
    };
    SaveJobChoice choice;
    // The hook captures choice by reference, so each assignment below sets what the dialog answers
    // for the next job. As first declared it stands for a cancelled dialog.
    app.showSaveDialog = [&] { return choice; };
    const std::string spool = dir + "/FAX1_1.spl";
    const std::string page = dir + "/page.oif";

    // Cancel deletes the job.
    pagetools::makePdf(spool, 1);
    notify({"-S", kPrinter, spool});
    EXPECT_FALSE(std::filesystem::exists(spool));

    // A spool file is converted and then deleted; another file is copied.
    choice = {true, out, "job", true, false};
    pagetools::makePdf(spool, 2);
    notify({"-S", kPrinter, spool});
    EXPECT_FALSE(std::filesystem::exists(spool));
    EXPECT_EQ(pagetools::tiffdump(out + "/job.tif").size(), 2u);
    pagetools::writeTiff(page, {pagetools::FixturePage(), pagetools::FixturePage()});
    choice = {true, out, "scan.TIF", false, false};
    notify({"-S", kPrinter, page});
    // Equal bytes show that a file which is not a spool file is copied and not encoded again.
    EXPECT_EQ(fax::test::readFile(out + "/scan.TIF"), fax::test::readFile(page));
    // Still one entry, because the second job had the open box off.
    EXPECT_EQ(opened, std::vector<std::string>{out + "/job.tif"});

    // With the PDF box the pages go through faxpdfgen; the TIFF between is removed.
    choice = {true, out, "report", true, true};
    notify({"-S", kPrinter, page});
    EXPECT_FALSE(std::filesystem::exists(out + "/report.tif"));
    const std::string drawn = pdfAsFaxTiff(out + "/report.pdf");
    const auto pages = pagetools::tiffdump(drawn);
    ASSERT_EQ(pages.size(), 2u);
    // The fixture's black bar across the top tenth of a 1728 x 400 page at 204 x 196 dpi.
    EXPECT_NEAR(pages[1].width, 1728, 2);
    EXPECT_NEAR(pages[1].height, 400, 2);
    // A tenth of 400 rows is 40. Rows 0 to 38 must be nearly all black, at least 36 full rows'
    // worth, and rows 42 to 398 nearly white. The gap around row 40 allows for rounding at the
    // bar's edge.
    EXPECT_GT(pagetools::countInk(drawn, 1, 0, 0, 1728, 38), 1728 * 36);
    EXPECT_LT(pagetools::countInk(drawn, 1, 0, 42, 1728, 398), 100);
    EXPECT_EQ(opened.back(), out + "/report.pdf");
    // The capital .PDF is not taken as an ending, so the file is expected as Report.PDF.pdf. The
    // open box is off, which leaves the list of opened files at two.
    choice = {true, out, "Report.PDF", false, true};
    pagetools::makePdf(spool, 3);
    notify({"-S", kPrinter, spool});
    EXPECT_EQ(pagetools::tiffdump(pdfAsFaxTiff(out + "/Report.PDF.pdf")).size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(spool));
    EXPECT_EQ(opened.size(), 2u);

    // A spool file that cannot be converted is kept, and nothing is opened.
    fax::test::writeFile(spool, "not a print job");
    choice = {true, out, "bad", true, false};
    notify({"-S", kPrinter, spool});
    // The spool file is the only copy of the job when conversion fails, so it must survive, unlike
    // after a cancel or a successful save.
    EXPECT_TRUE(std::filesystem::exists(spool));
    EXPECT_FALSE(std::filesystem::exists(out + "/bad.tif"));
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(received.empty());
}

// The program itself, with its printer's options in a real cupsd.
TEST(JobNotifyProgramTest, QueueOptionsOfCupsPickTheRoad) {
    // Without a usable CUPS server on the machine the test is skipped, not failed.
    SKIP_WITHOUT_PEER(faxtest::CupsServer::unavailableReason());
    faxtest::CupsServer cups;
    std::string error;
    ASSERT_TRUE(cups.start(&error)) << error;
    ASSERT_TRUE(cups.addQueue(kPrinter, {{"NotifyType", "2"}}, &error)) << error;
    const std::string dir = fax::platform::userRuntimeDir();
    fax::platform::PrintPipeServer server;
    std::mutex lock;
    std::vector<Message> received;
    ASSERT_TRUE(server.start(
        fax::platform::printPipeSocketPath(fax::platform::userName(), kPrinter),
        [&](const fax::platform::PRINT_PIPE_DATA& data) {
            std::lock_guard<std::mutex> guard(lock);
            received.push_back({data.type, fax::platform::printPipeFilePath(data)});
        },
        &error))
        << error;
    const std::string spool = dir + "/FAX20261217101500_7.spl";
    // The text is no printable job, but type 2 passes the file on without converting it, so the
    // contents do not matter.
    fax::test::writeFile(spool, "spool");
    fax::platform::SpawnOptions wait;
    wait.wait = true;
    wait.timeoutMs = 60000;
    const auto run =
        fax::platform::startProcess({FAX_JOBNOTIFY_PROGRAM, "-S", kPrinter, spool}, wait);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0);
    // The program may exit before the listener has taken its connection, so this polls for up to
    // 500 x 10 ms, five seconds.
    for (int i = 0; i < 500 && server.acceptedCount() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(received, (std::vector<Message>{{1, spool}}));
    }

    // A printer CUPS does not know takes the save road; with no display for the dialog the
    // job's file is kept.
    const char* display = std::getenv("DISPLAY");
    // The value is copied because the pointer from getenv may no longer be valid once the variable
    // is removed.
    const std::string savedDisplay = display ? display : "";
    // The child process inherits this environment, so the variables must be gone before it starts.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        ::unsetenv(name);
    const auto saveRoad =
        fax::platform::startProcess({FAX_JOBNOTIFY_PROGRAM, "-S", "NoSuchPrinter", spool}, wait);
    // Put back before the fatal check, which could otherwise leave the test early with DISPLAY
    // still unset.
    if (display)
        ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    ASSERT_TRUE(saveRoad.exited);
    EXPECT_EQ(saveRoad.exitCode, 0);
    EXPECT_EQ(fax::test::readFile(spool), "spool");
}

// faxpdfgen on pages it can and cannot read: a damaged TIFF leaves an earlier PDF as it was.
TEST(FaxPdfGenTest, PagesAndDamagedInput) {
    const std::string dir = fax::platform::userRuntimeDir();
    const std::string pdf = dir + "/out.pdf";
    // The PDF generator is expected in the same directory as the notifier program.
    const std::string tool =
        std::filesystem::path(FAX_JOBNOTIFY_PROGRAM).parent_path() / "faxpdfgen";
    auto run = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv = {tool};
        argv.insert(argv.end(), args.begin(), args.end());
        fax::platform::SpawnOptions wait;
        wait.wait = true;
        wait.timeoutMs = 60000;
        return fax::platform::startProcess(argv, wait).exitCode;
    };

    // A grey page is reduced to one bit; a fax page keeps its size at its own resolution.
    const std::string good = dir + "/good.tif";
    pagetools::writeTiff(good, {pagetools::FixturePage(1728, 400, 204, 98),
                                pagetools::FixturePage(850, 1100, 100, 100, 8, 5)});
    // Fatal, since the failure rows further down compare against the PDF made here.
    ASSERT_EQ(run({"/i", good, "/e", pdf, "/jq", "100", "/jr"}), 0);
    const std::string drawn = pdfAsFaxTiff(pdf);
    const auto pages = pagetools::tiffdump(drawn);
    ASSERT_EQ(pages.size(), 2u);
    // The check draws at 196 rows per inch: 400 rows at 98 become 800, and 850 dots at 100 per
    // inch become 1734 at 204. A PDF that ignored a page's own resolution would miss these sizes.
    EXPECT_NEAR(pages[0].height, 400 * 196 / 98, 2);
    EXPECT_NEAR(pages[1].width, 850 * 204 / 100, 2);
    // The second page is 1100 x 196 / 100 = 2156 rows high when drawn, so its bar ends near row
    // 215. Rows 0 to 200 must be almost solid black and rows 240 to 2150 almost empty, which a
    // dithered grey would not give.
    EXPECT_GT(pagetools::countInk(drawn, 1, 0, 0, 1734, 200), 1734 * 190);
    EXPECT_LT(pagetools::countInk(drawn, 1, 0, 240, 1734, 2150), 200);
    const std::string before = fax::test::readFile(pdf);

    const std::string cut = dir + "/cut.tif";
    pagetools::writeTiff(cut, {pagetools::FixturePage(), pagetools::FixturePage()});
    // One short strip must fail the whole file, not give a PDF of just the pages that could be
    // read.
    pagetools::cutStripShort(cut, 1);
    fax::test::writeFile(dir + "/text.tif", "not a TIFF");
    // Exit code 1 stands for incomplete arguments, 2 for input that is missing or cannot be read
    // in full.
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
    } rows[] = {
        {"no_output", {"/i", good}, 1},
        {"missing_input", {"/i", dir + "/missing.tif", "/e", pdf}, 2},
        {"not_a_tiff", {"/i", dir + "/text.tif", "/e", pdf}, 2},
        {"page_cut_short", {"/i", cut, "/e", pdf}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.args), row.exitCode);
        // Checked after each row, so a run that empties or rewrites the PDF before noticing the
        // bad input is caught with that row's name.
        EXPECT_EQ(fax::test::readFile(pdf), before);
    }
}

}  // namespace
