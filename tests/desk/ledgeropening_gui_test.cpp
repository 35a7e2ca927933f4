// Opening a record of the appliance's archive folder from the client: the archive file is
// fetched and shown in an archive browser of the application's template.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <filesystem>
#include <string>

#include "desk/app/orvexdeskdoc.h"
#include "desk/lists/reportmodel.h"
#include "desk/viewer/fax/faxledgerbrowser.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "tests/common/pagetools.h"
#include "tests/desk/deskclient.h"
#include "tests/ledger/ledgerwriter.h"

namespace {

namespace fs = std::filesystem;

// Logs alice on to a test appliance whose archive folder holds one zip, opens that zip's record
// through the client document and checks the browser that shows it. The callback given to logOn
// fills the appliance's directory with a page image and the ledger file. After that the folder is
// listed, its single record goes to openFile, and the result is looked up through the archive
// template: document first, then its list view, then the frame.
TEST(ArchiveOpening, AnArchiveRecordOpensInTheBrowser) {
    fax::test::ApplianceClient session;
    session.client.linkArchiveBrowser();
    session.logOn(R"({"accounts": {"alice": {"password": "pw",
                                             "rights": ",8-40,8-31,8-51,8-13,8-12,4-10,"}},
                      "archive": {"owner": "alice"}})",
                  "alice", [](const fs::path& root) {
                      const std::string pages = (root / "pages.tif").string();
                      pagetools::writeTiff(pages, {pagetools::FixturePage()});
                      fax::test::LedgerContent content;
                      content.addReceived("fax000000101.tif", "Beijing Trading", "1", 1, pages);
                      content.addReceived("fax000000102.tif", "Shanghai Print", "2", 1, pages);
                      fs::create_directories(root / "archive");
                      ASSERT_TRUE(fax::test::writeLedger((root / "archive/faxes-2025.zip").string(),
                                                         content));
                  });
    // An ASSERT inside the callback leaves only the callback, so the test body has to check for
    // itself that a server is there before using it.
    if (!session.server)
        return;
    IFaxFolder* archive = fax::test::childOfType(session.server, IFaxFolder::TYPE_SERVER_ARCHIVE);
    ASSERT_TRUE(archive);
    OwnedFaxFiles records;
    ASSERT_TRUE(GetFolderFiles(archive, "", &records)) << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(records.size(), 1u);

    // The record stays owned by `records`; openFile gets a plain pointer, and front() is valid
    // because the size was asserted first.
    session.client.document()->openFile(archive, records.front().get(), nullptr);
    CDocTemplate* browser = session.client.app().getArchiveBrowserTemplate();
    ASSERT_EQ(browser->GetDocuments().size(), 1u);
    auto* document = dynamic_cast<CFaxLedgerDocument*>(browser->GetDocuments().front());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->m_title, "faxes-2025.zip");
    CFaxLedgerReportView* list = nullptr;
    for (CView* view : document->GetViews())
        if (auto* found = dynamic_cast<CFaxLedgerReportView*>(view))
            list = found;
    ASSERT_TRUE(list);
    // One archive file gives two rows, one for each addReceived entry, although both entries name
    // the same page file.
    EXPECT_EQ(list->model()->recordCount(), 2);
    EXPECT_TRUE(list->GetParentFrame()->isVisible());
    // Sized as the page windows are: the list's columns and the pages have room.
    EXPECT_EQ(list->GetParentFrame()->size(),
              QGuiApplication::primaryScreen()->availableGeometry().size() * 3 / 4);
}

}  // namespace
