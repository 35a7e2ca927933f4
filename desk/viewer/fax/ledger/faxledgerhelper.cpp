/*
 * Opens archive files as folder trees and hands out the work that fetches a record's pages.
 * getFaxLedger checks that the zip looks like a fax archive before it builds a root around it;
 * pageFileWork finds the child folder that matches a record and lets it make the work. Apart from
 * these, one root shared by the process is created on demand and kept until it is cleared.
 */
#include "desk/viewer/fax/ledger/faxledgerhelper.h"

#include <memory>

#include "common/faxdatafolder.h"
#include "common/faxerrorhelper.h"
#include "desk/viewer/fax/ledger/ledgerfolder.h"
#include "ifaxfile.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace {

// A function-local static, so the holder is constructed on first use and not at program start.
std::unique_ptr<IFaxFolder>& factoryRoot() {
    static std::unique_ptr<IFaxFolder> root;
    return root;
}

}  // namespace

IFaxFolder* FaxLedgerHelper::getFaxLedger(const std::string& path) {
    using namespace fax::ledger;
    std::unique_ptr<LedgerZip> zip = LedgerZip::open(path);
    // LedgerZip::open has already set the last error here.
    if (!zip)
        return nullptr;
    bool known = false;
    // One known folder is enough. An archive with only "log/" opens as well, and its other three
    // children then list nothing.
    for (auto type : {IFaxFolder::TYPE_ARCHIVE_RECEIVED, IFaxFolder::TYPE_ARCHIVE_OUTBOX,
                      IFaxFolder::TYPE_ARCHIVE_DONE, IFaxFolder::TYPE_ARCHIVE_LOG})
        known = known || zip->hasFolder(folderDir(type));
    if (!known) {
        FaxErrorHelper::setException(
            FaxErrorHelper::FAX_FAILED,
            fax::platform::formatString(fax::strid::CANNOT_OPEN_FILE, {path}),
            "no fax archive: none of received/, outbox/, done/, log/");
        return nullptr;
    }
    const std::size_t slash = path.find_last_of('/');
    // The root takes over the zip. Its name is the part after the last slash: "/tmp/may.zip" gives
    // "may.zip", a path without a slash is used whole.
    return new CLedgerRoot(std::move(zip),
                           slash == std::string::npos ? path : path.substr(slash + 1));
}

std::function<std::string()> FaxLedgerHelper::pageFileWork(IFaxFolder* root, IFaxFile* record) {
    // A null record gets -1, which fails the range test below.
    const int type = record ? static_cast<int>(record->getFolderType()) : -1;
    // The type serves as child index: 24 minus 23 is child 1, the outbox. This holds only while
    // the CLedgerRoot constructor adds its children in the order of the types, and the cast keeps
    // other roots from being indexed this way.
    IFaxFolder* child =
        root && dynamic_cast<fax::ledger::CLedgerRoot*>(root) &&
                type >= IFaxFolder::TYPE_ARCHIVE_RECEIVED && type <= IFaxFolder::TYPE_ARCHIVE_LOG
            ? root->getChild(static_cast<unsigned>(type - IFaxFolder::TYPE_ARCHIVE_RECEIVED))
            : nullptr;
    auto* folder = dynamic_cast<fax::ledger::CLedgerFolder*>(child);
    if (!folder) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                     fax::strid::UNSUPPORTED_FILE_ACTION, "");
        return {};
    }
    return folder->pageFileWork(record);
}

IFaxFolder* FaxLedgerHelper::getFactoryFolder(IFaxShell* shell, IConfigFactory*) {
    // Only the call that finds no root uses the shell; later calls get the existing root whatever
    // they pass.
    std::unique_ptr<IFaxFolder>& root = factoryRoot();
    if (!root)
        root = std::make_unique<CFaxDataFolder>(shell, nullptr, IFaxFolder::TYPE_NONE, "", "");
    return root.get();
}

void FaxLedgerHelper::clearFactory() {
    // Pointers from getFactoryFolder dangle after this. The next call to it makes a new root.
    factoryRoot().reset();
}
