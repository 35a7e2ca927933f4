#pragma once
// Stored faxes for the fax window tests: real fax TIFFs kept in the local store of the client
// of this process, read back through the store.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/internal/faxrecvfiledata.h"
#include "desk/framework/cmdtarget.h"
#include "desk/framework/docview.h"
#include "desk/libraries/faxfactories.h"
#include "desk/libraries/librarylinks.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "istoragefolderaccess.h"
#include "tests/common/pagetools.h"
#include "tests/common/recordfakes.h"
#include "tests/support/fakestorageproperty.h"
#include "tests/support/listingline.h"
#include "vault/faxvaulthelper.h"
#include "vault/localfilefolder.h"

namespace faxstore {

namespace fs = std::filesystem;

inline constexpr char kIdentity[] = "0\n001122334455\nfax.example\nalice\nFax\nalice";

// A fax TIFF of that many pages (1728 x 400 each) in the working directory.
inline std::string faxPages(const std::string& name, int pages) {
    const std::string path = (fs::current_path() / (name + ".tif")).string();
    pagetools::writeTiff(path, std::vector<pagetools::FixturePage>(pages));
    return path;
}

// The pages of a TIFF as tiffdump reads them; empty when it is no TIFF.
inline std::vector<pagetools::DumpedPage> pagesOf(const std::string& path) {
    return pagetools::tiffdump(path);
}

// A received fax of the server's queue as its stored record reads it; the server names it
// name.tif.
inline std::unique_ptr<IFaxFile> receivedRecord(ServerQueue& queue, const std::string& name,
                                                const std::string& time, int pages) {
    FakeStorageProperty stored;
    stored.recordText =
        fax::test::listingLine(CFaxRecvFileData::getListFormat(), {{'f', name + ".tif"},
                                                                   {'o', "alice"},
                                                                   {'p', std::to_string(pages)},
                                                                   {'s', "sender"},
                                                                   {'t', time}});
    stored.identityText = kIdentity;
    return std::unique_ptr<IFaxFile>(FaxFileHelper::parseLocalJobLine(&queue, nullptr, &stored));
}

// A received fax kept in the person's own inbox as the server link keeps it, unread; its local
// file name. The server names it name.tif.
inline std::string keepReceived(const std::string& name, const std::string& time, int pages) {
    static ServerQueue serverInbox;
    std::unique_ptr<IFaxFile> fax = receivedRecord(serverInbox, name, time, pages);
    EXPECT_TRUE(fax);
    IStorageFolderAccess* access = faxLibraryLinks().vaultGetLocalAccess();
    EXPECT_NE(access, nullptr);
    if (!fax || !access)
        return {};
    EXPECT_TRUE(access->keepServerRecord(fax.get(), faxPages(name, pages),
                                         IStorageFolderAccess::KEEP_BY_RULES))
        << FaxErrorHelper::getErrorMessage();
    return fax->getLocalFileName();
}

// An internal forward of a server, as the store's flow folder takes it.
class ServerFlow : public FakeFolder {
public:
    ServerFlow() : FakeFolder(TYPE_LOCAL_FLOW, "flow") {}
    int isCatgory(ENUM_CATGORY category) override {
        return category == CATGORY_SERVER || category == CATGORY_FILES;
    }
};

// An internal forward kept in the default flow folder; its local file name.
inline std::string keepFlow(int job, int pages) {
    static ServerFlow serverFlow;
    FakeStorageProperty stored;
    stored.recordText = "JOBID:" + std::to_string(job) + "\nSTATE:DONE\nSTATUS:x\nOWNER:alice\n";
    stored.identityText = kIdentity;
    std::unique_ptr<IFaxFile> forward(
        FaxFileHelper::paraseLocalJobInfo(&serverFlow, nullptr, &stored));
    EXPECT_TRUE(forward);
    if (!forward)
        return {};
    auto* flow = dynamic_cast<CLocalFileFolder*>(FaxVaultHelper::getDefaultFlowFolder());
    EXPECT_NE(flow, nullptr);
    if (!flow)
        return {};
    EXPECT_TRUE(flow->addFile(forward.get(), faxPages("flow" + std::to_string(job), pages)))
        << FaxErrorHelper::getErrorMessage();
    return forward->getLocalFileName();
}

// The records of a folder, listed now.
struct Listed {
    explicit Listed(IFaxFolder* folder) {
        EXPECT_TRUE(GetFolderFiles(folder, "", &files)) << FaxErrorHelper::getErrorMessage();
    }
    IFaxFile* find(const std::string& name) const {
        for (const auto& f : files)
            if (f->getLocalFileName() == name)
                return f.get();
        return nullptr;
    }
    OwnedFaxFiles files;
};

// The pages the store holds for the record of that name, fetched afresh; -1 when it is gone.
inline int storedPages(IFaxFolder* folder, const std::string& name) {
    Listed listed(folder);
    IFaxFile* record = listed.find(name);
    std::string path;
    if (!record || !GetLocalFaxFile(record, path))
        return -1;
    // The store's copy is a fax TIFF in its own right.
    EXPECT_NE(pagetools::tiffinfo(path).find("CCITT"), std::string::npos) << path;
    return static_cast<int>(pagesOf(path).size());
}

// The frame showing one of the document's views; null when none.
inline CFrameWnd* frameOf(CDocument* document) {
    for (CView* view : document->GetViews())
        if (CFrameWnd* frame = view->GetParentFrame())
            return frame;
    return nullptr;
}

// Whether the target's update pass enables the command.
inline bool enabled(CCmdTarget& target, unsigned id) {
    CCmdUI ui(id);
    return target.OnCmdMsg(id, &ui) && ui.m_enabled;
}

}  // namespace faxstore
