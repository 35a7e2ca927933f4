/*
 * Builds a small folder tree for tests: a root, one node below it and five server folders that
 * share a single connection. Calls on the root's send methods do no sending; they append what they
 * were given to `sends`, `sheets` or `handed` and return a result the test can set beforehand. A
 * test constructs NodeLink, acts on one of its folders and then reads those vectors, which keep
 * the calls in order.
 */
#pragma once
// A server node with its inbox, outbox, sent, flow and archive folders below a stand-in server
// root that also answers the send road (resend, reply, send sheet, send to a node) and writes
// down what it was handed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/link/serverarchfolder.h"
#include "host/link/serverflowfolder.h"
#include "host/link/serverinboxfolder.h"
#include "host/link/serversendlinks.h"
#include "host/link/serversentfolder.h"
#include "tests/host/queuefixture.h"

namespace fax::test {

class SendRoot final : public CFaxDataFolder, public IServerRootLinks, public IServerSendLinks {
public:
    explicit SendRoot(IFaxShell* shell)
        : CFaxDataFolder(shell, nullptr, TYPE_SERVER_LIST, "servers", "servers") {}

    // What the send sheet was handed; the record itself is deleted at once.
    struct Sheet {
        IFaxFolder* node;
        bool jobIds;  // a vector for the job numbers was given
        int ask;
        int cancelResult;
        // True when a destination was passed; the destination's own content is not kept here.
        bool forward;
        // -1 when no record was passed.
        int origin;
        std::vector<std::string> numbers;
        std::vector<std::string> files;  // the record's fax pages
        // Stays 0 when the record carries no send data.
        std::int64_t killTime;
    };

    // What sendFile was handed; the record stays the caller's.
    struct Send {
        IFaxFolder* node;
        bool jobIds;
        int showSheet;
        int cancelResult;
        int origin;
        bool forward;
        // Default-constructed when the caller passed none, so check `forward` before reading it.
        IFaxFlowFileData::DEST_DATA dest;
    };
    // A call of resendRecords, replyByFax or mailRecords.
    struct Handed {
        std::string link;
        IFaxFolder* folder;
        // Empty for a null record list as well as for an empty one.
        std::vector<std::string> ids;  // server ids of the records
        std::string text;
    };

    // Both stay null until set from outside; NodeLink fills in `local` but leaves `options` null.
    IStorageFolderAccess* local = nullptr;
    IFaxOptionConfig* options = nullptr;
    int sendResult = 1;
    std::vector<Send> sends;
    int sheetResult = 1;
    std::vector<Sheet> sheets;
    int handResult = 1;
    std::vector<Handed> handed;

    void adopt(IFaxFolder* child) { addChild(child); }

    IStorageFolderAccess* getLocalAccess() const override { return local; }
    IFaxOptionConfig* getOptions() const override { return options; }
    int mailRecords(IFaxFolder* folder, std::vector<IFaxFile*>* records,
                    const std::string& text) override {
        return hand("mail", folder, records, text);
    }
    int resendRecords(IFaxFolder* folder, std::vector<IFaxFile*>* records,
                      const std::string& text) override {
        return hand("resend", folder, records, text);
    }
    int replyByFax(IFaxFolder* folder, std::vector<IFaxFile*>* records,
                   const std::string& text) override {
        return hand("reply", folder, records, text);
    }
    // Takes ownership of the record, unlike sendFile. `jobIds` is only tested for null and never
    // written to, so a caller finds its vector unchanged whatever `sheetResult` says.
    int openSendSheet(IFaxFile* record, IFaxFolder* node, std::vector<std::string>* jobIds, int ask,
                      int cancelResult, IFaxFlowFileData::DEST_DATA* dest) override {
        // Owning the record first frees it on every way out, so all that the sheet keeps must be
        // copied before the return.
        std::unique_ptr<IFaxFile> owned(record);
        // The values are matched to the members by position; a member added to or moved in Sheet
        // needs the same change here.
        Sheet sheet{node,
                    jobIds != nullptr,
                    ask,
                    cancelResult,
                    dest != nullptr,
                    record ? record->getOrigin() : -1,
                    {},
                    {},
                    0};
        if (IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(record)) {
            // Order and duplicates are kept: a record with two destinations yields two numbers,
            // yet still one entry in `files`.
            for (unsigned i = 0; i < data->getDestCount(); ++i) {
                IFaxSendFileData::DEST_DATA d;
                data->getDest(i, &d);
                sheet.numbers.push_back(d.number);
            }
            sheet.files.push_back(data->getAttachFile()->getFirstFile());
            sheet.killTime = data->getKillTime();
        }
        sheets.push_back(sheet);
        return sheetResult;
    }
    int sendFile(IFaxFile* record, IFaxFolder* node, std::vector<std::string>* jobIds,
                 int showSheet, int cancelResult, IFaxFlowFileData::DEST_DATA* dest) override {
        // The destination is copied by value, so the entry stays readable after the caller's own
        // is gone.
        sends.push_back({node, jobIds != nullptr, showSheet, cancelResult,
                         record ? record->getOrigin() : -1, dest != nullptr,
                         dest ? *dest : IFaxFlowFileData::DEST_DATA{}});
        return sendResult;
    }

private:
    // Shared by the three record calls; `link` tells them apart in `handed`. Ids are copied out at
    // once, so later changes to the records don't show.
    int hand(const char* link, IFaxFolder* folder, std::vector<IFaxFile*>* records,
             const std::string& text) {
        Handed call{link, folder, {}, text};
        if (records)
            for (IFaxFile* record : *records)
                call.ids.push_back(record->getServerId());
        handed.push_back(call);
        return handResult;
    }
};

class NodeFolder final : public CFaxDataFolder {
public:
    NodeFolder(IFaxShell* shell, IFaxFolder* parent)
        : CFaxDataFolder(shell, parent, TYPE_SERVER, "node", "node") {}
    // Hands back the concrete type, which lets NodeLink add a folder and keep its typed pointer in
    // one step.
    template <class T>
    T* adopt(T* child) {
        addChild(child);
        return child;
    }
};

// The folders of one account; the connection outlives the tree.
struct NodeLink {
    NodeLink(int port, const std::string& login, const std::string& password,
             std::set<unsigned> features = FakeConnectConfig::newServer())
        : account("127.0.0.1", port, login, password, std::move(features)),
          connection(&shell, &account),
          root(std::make_unique<SendRoot>(&shell)) {
        account.displayName = "Clerk One";
        connection.setTimeouts(5000, 5000);
        root->local = &local;
        // The link is made in both directions: the constructor gives the node its parent, and
        // adopt enters it among the root's children.
        node = new NodeFolder(&shell, root.get());
        root->adopt(node);
        inbox = node->adopt(new CServerInboxFolder(node, &connection));
        outbox = node->adopt(new CServerOutboxFolder(node, &connection));
        sent = node->adopt(new CServerSentFolder(node, &connection));
        flow = node->adopt(new CServerFlowFolder(node, &connection));
        archive = node->adopt(new CServerArchFolder(node, &connection));
    }

    FakeShell shell;
    FakeConnectConfig account;
    // Declared before `root` because members are destroyed in reverse order: the folders hold a
    // pointer to this connection, which in turn points to `shell` and `account` above.
    CServerConnection connection;
    FakeStorageAccess local;
    std::unique_ptr<SendRoot> root;
    // Plain pointers into the tree under `root`; don't use them after resetting it.
    NodeFolder* node;
    CServerInboxFolder* inbox;
    CServerOutboxFolder* outbox;
    CServerSentFolder* sent;
    CServerFlowFolder* flow;
    CServerArchFolder* archive;
};

}  // namespace fax::test
