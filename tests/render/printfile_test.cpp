/*
 * Checks how attachment files are printed, and the printer and desktop helpers around that,
 * against a CUPS server started per test, a fake shell that collects messages, and desktop files
 * written on the spot. The printing tests share one path: start the server, add queues, write
 * sample documents, print, then compare the number of jobs on a queue before and after. The
 * desktop entry tests need no server and go from parsing an Exec line to finding a default program
 * through mimeapps.list and the data folders. The tests share the process environment, lpoptions
 * and mimeapps.list, so PATH and the XDG data variables are put back and those two files are
 * removed after use.
 */
#include "print/render/printfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/faxerrorhelper.h"
#include "framework.h"
#include "platform/printpipe/printpipe.h"
#include "platform/resourcechain.h"
#include "print/render/faxrenderhelper.h"
#include "resources/stringids.h"
#include "tests/common/pagetools.h"
#include "tests/peers/cupsserver.h"
#include "tests/support/fakeshell.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;

namespace {

// Jobs of a queue, finished or not.
int jobsOn(const std::string& printer) {
    // Counts the lines lpstat prints, one per job. Finished jobs are included because a short job
    // may complete before the count is taken. The exit status is not looked at, so an lpstat that
    // prints nothing counts as 0 jobs.
    std::string out;
    pagetools::run({"lpstat", "-W", "all", "-o", printer}, &out);
    int lines = 0;
    for (char c : out)
        lines += c == '\n';
    return lines;
}

// Each document goes to the program that prints its type, on the printer asked for or, without
// one, on a fax printer; what cannot be printed says why.
TEST(PrintFileTest, DocumentsGoToTheirPrograms) {
    SKIP_WITHOUT_PEER(faxtest::CupsServer::unavailableReason());
    faxtest::CupsServer cups;
    std::string error;
    ASSERT_TRUE(cups.start(&error)) << error;
    // Office is an ordinary queue beside two fax queues. The rows that name no printer expect
    // OrvexPrinter200, so neither Office nor the other fax queue may be picked for them.
    for (const char* queue : {"OrvexPrinter100", "OrvexPrinter200", "Office"})
        ASSERT_TRUE(cups.addQueue(queue, {}, &error)) << error;
    const fs::path dir = fs::path(fax::platform::userRuntimeDir()) / "printfile";
    fs::create_directories(dir);
    pagetools::makePdf(dir / "letter.pdf", 1);
    pagetools::makeImage(dir / "photo.PNG", "png16m", 50);
    fax::test::writeFile(dir / "note.txt", "a note\n");
    for (const char* office : {"report.doc", "sheet.xls", "report.docx"})
        fax::test::writeFile(dir / office, "office document");
    // No office program on the search path.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", dir.c_str(), 1);
    // PATH holds only the folder of sample documents at this point, so a program that is still
    // found was located by other means. The report rows below depend on this answer.
    const bool noOffice = officeProgram().empty();
    ::setenv("PATH", path.c_str(), 1);

    // Expected messages are built from the same string resources as the real ones, with the full
    // path filled in, so rewording a resource does not break the rows.
    auto text = [](unsigned id, const std::string& file) {
        return fax::platform::formatString(id, {file});
    };
    // An empty printer leaves the choice of queue to the code under test. An empty queue means
    // that no job count is compared, so such a row is judged by the return value and the message.
    struct Row {
        const char* name;
        std::string file;
        std::string printer;
        bool printed;
        std::string queue;  // where the job lands
        std::string error;  // the start of the last error
    } rows[] = {
        {"pdf_on_named_printer", "letter.pdf", "Office", true, "Office", ""},
        {"pdf_on_fax_printer", "letter.pdf", "", true, "OrvexPrinter200", ""},
        {"image_in_capitals", "photo.PNG", "", true, "OrvexPrinter200", ""},
        {"text", "note.txt", "OrvexPrinter100", true, "OrvexPrinter100", ""},
        {"unknown_printer", "letter.pdf", "NoSuchPrinter", false, "",
         text(fax::strid::ATTACHMENT_PRINT_FAILED, (dir / "letter.pdf").string())},
        {"missing_file", "gone.pdf", "", false, "",
         text(fax::strid::ATTACHMENT_MISSING, (dir / "gone.pdf").string())},
        {"word_document_without_office", "report.doc", "", false, "",
         fax::platform::loadString(fax::strid::WORD_START_FAILED)},
        {"excel_sheet_without_office", "sheet.xls", "", false, "",
         fax::platform::loadString(fax::strid::EXCEL_START_FAILED)},
        {"other_office_document", "report.docx", "", false, "",
         text(fax::strid::ATTACHMENT_NO_PRINT_PROGRAM, (dir / "report.docx").string())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both report.doc and report.docx match here. Their expected messages hold only when no
        // office program can be found, so they are passed over otherwise.
        if (!row.error.empty() && row.file.find("report") != std::string::npos && !noOffice)
            continue;  // LibreOffice is installed outside the search path
        // The last error outlives a call, so without this reset a row could be judged by the
        // message of the row before it.
        FaxErrorHelper::setException(0, "", "");
        // Two rows print on OrvexPrinter200 and the jobs of earlier rows stay counted, so only the
        // growth by one can be checked, not a fixed total.
        const int before = row.queue.empty() ? 0 : jobsOn(row.queue);
        ::setenv("PATH", dir.c_str(), 1);
        // PATH is narrowed for this call alone. The job counts before and after it start lpstat by
        // its bare name and need the full search path.
        const int printed = FaxRenderHelper::doExecutePrint((dir / row.file).string(), row.printer);
        ::setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(printed, row.printed ? 1 : 0);
        if (!row.queue.empty()) {
            EXPECT_EQ(jobsOn(row.queue), before + 1);
        }
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test: text after the expected start is allowed.
        EXPECT_EQ(FaxErrorHelper::getErrorMessage().rfind(row.error, 0), 0u)
            << FaxErrorHelper::getErrorMessage();
    }
}

// The default printer is the user's own: kept in the user's lpoptions, other queues' options
// kept, the server's default and the machine's file untouched.
TEST(PrintFileTest, DefaultPrinterIsTheUsersOwn) {
    SKIP_WITHOUT_PEER(faxtest::CupsServer::unavailableReason());
    faxtest::CupsServer cups;
    std::string error;
    ASSERT_TRUE(cups.start(&error)) << error;
    for (const char* queue : {"OrvexPrinter100", "Office"})
        ASSERT_TRUE(cups.addQueue(queue, {}, &error)) << error;
    // Read before any change, so that the comparison further down shows whether setting the user's
    // default also wrote to the machine's file.
    const std::string machineBefore = fax::test::readFile("/etc/cups/lpoptions");
    const fs::path own = fs::path(std::getenv("HOME")) / ".cups/lpoptions";
    // The old default is a different queue and both lines carry options. Setting Office must
    // therefore turn one Dest into Default and the other Default into Dest, not just add a line.
    fax::test::writeFile(own, "Dest Office media=a4\nDefault OrvexPrinter100 sides=one-sided\n");

    EXPECT_FALSE(setDefaultPrinterName(nullptr));
    EXPECT_FALSE(setDefaultPrinterName("NoSuchPrinter"));
    ASSERT_TRUE(setDefaultPrinterName("Office"));
    // The whole text is compared: only the two keywords swap, while the order of the lines and the
    // options of both queues stay.
    EXPECT_EQ(fax::test::readFile(own),
              "Default Office media=a4\nDest OrvexPrinter100 sides=one-sided\n");
    EXPECT_EQ(fax::test::readFile("/etc/cups/lpoptions"), machineBefore);

    char name[16] = {};
    unsigned long length = 3;  // too small: the size needed comes back
    EXPECT_FALSE(getDefaultPrinterName(name, length));
    // The size counts the terminating zero: "Office" has 6 characters, so 7 are needed and a
    // buffer of 3 is refused.
    EXPECT_EQ(length, 7u);
    // The length is both input and output. The refused call replaced it with the size needed, so
    // it is set to the real size of the buffer again.
    length = sizeof name;
    ASSERT_TRUE(getDefaultPrinterName(name, length));
    EXPECT_STREQ(name, "Office");
    EXPECT_EQ(length, 7u);

    PrinterDevice device;
    // A null destination is refused even though the printer exists; the next check is the reverse,
    // a valid destination with an unknown printer.
    EXPECT_FALSE(getPrinterDevice("Office", nullptr));
    EXPECT_FALSE(getPrinterDevice("NoSuchPrinter", &device));
    ASSERT_TRUE(getPrinterDevice("Office", &device));
    EXPECT_EQ(device.name, "Office");
    EXPECT_FALSE(device.port.empty());
    fs::remove(own);
}

// Printing through the desktop: to the first fax printer through CUPS, and a message with an OK
// button for every failure.
TEST(PrintFileTest, PrintByShellVerbUsesTheFirstFaxPrinter) {
    SKIP_WITHOUT_PEER(faxtest::CupsServer::unavailableReason());
    faxtest::CupsServer cups;
    std::string error;
    ASSERT_TRUE(cups.start(&error)) << error;
    for (const char* queue : {"OrvexPrinter100", "OrvexPrinter200"})
        ASSERT_TRUE(cups.addQueue(queue, {}, &error)) << error;
    const fs::path dir = fs::path(fax::platform::userRuntimeDir()) / "shellverb";
    fs::create_directories(dir);
    pagetools::makePdf(dir / "letter.pdf", 1);
    // The length 5 has to be given because the first byte is zero: built from the bare literal,
    // the string would end there and the file would be empty.
    fax::test::writeFile(dir / "blob.bin", std::string("\x00\x01\x02\xff\xfe", 5));
    // The desktop's program for PDF.
    const fs::path config = std::getenv("XDG_CONFIG_HOME");
    const fs::path share = fs::path(std::getenv("HOME")) / ".local/share";
    fax::test::writeFile(config / "mimeapps.list",
                         "[Default Applications]\napplication/pdf=faxtest-viewer.desktop\n");
    // The viewer runs "true", which exits without printing. A job that appears on the queue
    // therefore cannot come from the desktop's own program for PDF.
    fax::test::writeFile(share / "applications/faxtest-viewer.desktop",
                         "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\n"
                         "MimeType=application/pdf;\n");

    struct Row {
        const char* name;
        std::string file;
        bool printed;
        unsigned message;  // 0: none
    } rows[] = {
        {"pdf_on_the_first_fax_printer", "letter.pdf", true, 0},
        {"missing_file", "gone.pdf", false, fax::strid::ATTACHMENT_MISSING},
        {"missing_folder", "nowhere/letter.pdf", false, fax::strid::ATTACHMENT_FOLDER_MISSING},
        {"type_without_a_program", "blob.bin", false, fax::strid::ATTACHMENT_NO_PRINT_PROGRAM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new shell for each row keeps the messages of earlier rows out of the count below.
        fax::test::FakeShell shell;
        const int before = jobsOn("OrvexPrinter100");
        const std::string file = (dir / row.file).string();
        EXPECT_EQ(printByShellVerb(file, &shell), row.printed);
        // A failed row must leave the count as it was, so a message shown together with a queued
        // job would fail here.
        EXPECT_EQ(jobsOn("OrvexPrinter100"), before + (row.printed ? 1 : 0));
        // No row may reach the second fax queue, so its total can be compared with 0 directly.
        EXPECT_EQ(jobsOn("OrvexPrinter200"), 0);
        const auto messages = shell.messages();
        if (row.message == 0) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        // This has to be an assertion that ends the test, because the next lines read the first
        // message and there may be none.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, fax::platform::formatString(row.message, {file}));
        EXPECT_EQ(messages[0].style, MB_OK);
    }
    fs::remove(config / "mimeapps.list");
}

// Every queue of the print server once by name, instances not again; a print server that does
// not answer is a failure.
TEST(PrintFileTest, PrinterNamesAreTheQueuesOfThePrintServer) {
    SKIP_WITHOUT_PEER(faxtest::CupsServer::unavailableReason());
    faxtest::CupsServer cups;
    std::string error;
    ASSERT_TRUE(cups.start(&error)) << error;
    std::vector<std::string> names;
    EXPECT_TRUE(listPrinterNames(names));  // a server without queues answers too
    EXPECT_TRUE(names.empty());
    ASSERT_TRUE(cups.addQueue("Laser", {}, &error)) << error;
    ASSERT_TRUE(cups.addQueue("Office_2", {}, &error)) << error;
    const fs::path own = fs::path(std::getenv("HOME")) / ".cups/lpoptions";
    // Laser/draft is an instance, a named set of options for the queue Laser. It must not add a
    // second Laser, or an entry of its own, to the names expected below.
    fax::test::writeFile(own, "Dest Laser/draft print-quality=3\n");
    names.clear();
    EXPECT_TRUE(listPrinterNames(names));
    fs::remove(own);
    // Sorting makes the comparison independent of the order in which the queues are listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Laser", "Office_2"}));

    cups.pause();
    // Emptied first, so that the check after the failed call shows that the failure added no
    // names, and not what the earlier call left.
    names.clear();
    EXPECT_FALSE(listPrinterNames(names));
    EXPECT_TRUE(names.empty());
    cups.stop();
}

// A desktop file's Exec line as the argument vector that starts its program with no file.
TEST(DesktopEntryTest, ExecLinesBecomeArgumentVectors) {
    using Args = std::vector<std::string>;
    // The escapes are undone in two passes. In escapes_in_quotes the file holds \\"b\\", which the
    // first pass turns into \"b\" and the second into "b"; four backslashes become two, then one.
    // The first pass comes before the split into arguments, so in value_escapes the \t and \s
    // outside the quotes separate arguments, while the \s inside them stays part of the program's
    // name.
    struct Row {
        const char* name;
        const char* text;  // the desktop file
        Args args;         // empty: no program
    } rows[] = {
        {"field_codes_removed",
         "[Desktop Entry]\nType=Application\nExec=writer --new %f %F %u %U %i %c %k\n",
         {"writer", "--new"}},
        {"double_percent_is_a_percent",
         "[Desktop Entry]\nExec=writer --zoom=100%% %U\n",
         {"writer", "--zoom=100%"}},
        {"quoted_program_with_spaces",
         "[Desktop Entry]\nExec=\"/opt/Word Pad/writer\"  -n\n",
         {"/opt/Word Pad/writer", "-n"}},
        // Two layers: the value's own escapes, then those of the quotes.
        {"escapes_in_quotes",
         R"([Desktop Entry]
Exec=writer "a \\"b\\" \\$c \\`d\\` \\\\e"
)",
         {"writer", R"(a "b" $c `d` \e)"}},
        {"value_escapes",
         "[Desktop Entry]\nExec=\"my\\swriter\"\\t-n\\s-q\n",
         {"my writer", "-n", "-q"}},
        {"shell_words_stay_arguments",
         "[Desktop Entry]\nExec=writer; rm -rf ~ %U\n",
         {"writer;", "rm", "-rf", "~"}},
        {"other_groups_ignored",
         "[Desktop Action new]\nExec=other\n[Desktop Entry]\nName=W\nExec = writer %U\n"
         "[X-Extra]\nExec=third\n",
         {"writer"}},
        {"comment_and_blank_lines",
         "# Exec=commented\n\n[Desktop Entry]\n# Exec=no\nExec=w\n",
         {"w"}},
        {"unterminated_quote", "[Desktop Entry]\nExec=\"/opt/writer -n\n", {}},
        {"unknown_field_code", "[Desktop Entry]\nExec=writer %z\n", {}},
        {"lone_percent_at_end", "[Desktop Entry]\nExec=writer %\n", {}},
        {"field_code_in_quotes", "[Desktop Entry]\nExec=writer \"%f\"\n", {}},
        {"no_exec_line", "[Desktop Entry]\nType=Application\nName=W\n", {}},
        {"empty_exec", "[Desktop Entry]\nExec=\n", {}},
        {"only_field_codes", "[Desktop Entry]\nExec=%U\n", {}},
        {"exec_outside_the_group", "Exec=writer\n[Desktop Action new]\nExec=writer\n", {}},
        {"hidden_entry", "[Desktop Entry]\nExec=writer\nHidden=true\n", {}},
        {"not_a_desktop_file",
         "\x7f"
         "ELF\x02\x01\x01",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A malformed line, a hidden entry and a missing Exec line all give the same empty vector,
        // so a caller can tell that there is no program but not why.
        EXPECT_EQ(desktopEntryCommand(row.text), row.args);
    }
}

// The word processor is the default program for rich text, found in the user's or the system's
// data folders; no default, a missing or a malformed desktop file leave none.
TEST(DesktopEntryTest, WordProcessorIsTheDefaultProgramForRichText) {
    const fs::path top = fs::path(fax::platform::userRuntimeDir()) / "wordprocessor";
    fs::remove_all(top);
    const fs::path user = top / "data", system = top / "system";
    const fs::path mimeapps = fs::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list";
    // A variable that was not set before is removed again instead of being left behind with an
    // empty value.
    const auto restore = [](const char* name, const char* old) {
        if (old)
            ::setenv(name, old, 1);
        else
            ::unsetenv(name);
    };
    const char* oldUser = std::getenv("XDG_DATA_HOME");
    const char* oldSystem = std::getenv("XDG_DATA_DIRS");
    // The values are copied because setenv may invalidate the pointers getenv returned. From here
    // on the old pointers serve only to tell whether a variable was set.
    const std::string keptUser = oldUser ? oldUser : "", keptSystem = oldSystem ? oldSystem : "";
    ::setenv("XDG_DATA_HOME", user.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", system.c_str(), 1);  // the machine's own programs stay out

    // The %U stands for the files to open and is dropped, so this entry yields the two arguments
    // "faxtest-w" and "-n".
    const std::string good =
        "[Desktop Entry]\nType=Application\nName=W\nExec=faxtest-w -n %U\n"
        "MimeType=application/rtf;\n";
    struct Row {
        const char* name;
        const char* id;  // named in mimeapps.list; null: no default
        fs::path file;   // where the desktop file is written; empty: none
        std::string text;
        std::vector<std::string> args;
    } rows[] = {
        {"in_the_users_folder",
         "faxtest-writer.desktop",
         user / "applications/faxtest-writer.desktop",
         good,
         {"faxtest-w", "-n"}},
        {"in_the_systems_folder",
         "faxtest-writer.desktop",
         system / "applications/faxtest-writer.desktop",
         good,
         {"faxtest-w", "-n"}},
        {"nothing_for_rich_text",
         nullptr,
         user / "applications/faxtest-writer.desktop",
         "[Desktop Entry]\nExec=faxtest-w %f\nMimeType=text/plain;\n",
         {}},
        {"desktop_file_missing", "faxtest-gone.desktop", {}, "", {}},
        {"malformed_desktop_file",
         "faxtest-writer.desktop",
         user / "applications/faxtest-writer.desktop",
         "[Desktop Entry]\nExec=\"faxtest-w\nMimeType=application/rtf;\n",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both places are cleared for each row, since the result depends on the two together;
        // mimeapps.list lies outside the test's folder and needs its own removal.
        fs::remove_all(top);
        fs::remove(mimeapps);
        if (row.id)
            fax::test::writeFile(
                mimeapps, std::string("[Default Applications]\napplication/rtf=") + row.id + "\n");
        if (!row.file.empty())
            fax::test::writeFile(row.file, row.text);
        EXPECT_EQ(wordProcessorCommand(), row.args);
    }
    // An id's dashes may stand for sub-folders; an id is never a path.
    fs::remove_all(top);
    // The id has two dashes and only the first stands for a folder here:
    // faxtest-office-writer.desktop is found as faxtest/office-writer.desktop, so the search has
    // to try a split that keeps the second dash.
    const fs::path nested = system / "applications/faxtest/office-writer.desktop";
    fax::test::writeFile(nested, good);
    EXPECT_EQ(findDesktopEntry("faxtest-office-writer.desktop"), nested.string());
    EXPECT_EQ(findDesktopEntry("faxtest-office-missing.desktop"), "");
    // This path and the next both lead from the applications folder to the file that exists, so
    // the empty results come from refusing the slash in the id, not from a failed search.
    EXPECT_EQ(findDesktopEntry("faxtest/office-writer.desktop"), "");
    EXPECT_EQ(findDesktopEntry("../applications/faxtest/office-writer.desktop"), "");
    fs::remove(mimeapps);
    fs::remove_all(top);
    restore("XDG_DATA_HOME", oldUser ? keptUser.c_str() : nullptr);
    restore("XDG_DATA_DIRS", oldSystem ? keptSystem.c_str() : nullptr);
}

}  // namespace
