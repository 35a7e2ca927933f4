#pragma once
// Recording stand-in for the local store's access as the server link sees it: kept records,
// parked jobs and change counters are written down; the default outbox and inbox are whatever
// folders the test hands in.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ifaxfile.h"
#include "istoragefolderaccess.h"

namespace fax::test {

class FakeStorageAccess final : public IStorageFolderAccess {
public:
    struct Kept {
        std::string serverId;
        std::string localPath;
        int folderKind;
    };

    IFaxFolder* outbox = nullptr;
    IFaxFolder* inbox = nullptr;
    std::map<std::string, std::string> values;
    bool keepResult = true;
    bool parkResult = true;

    std::vector<Kept> kept;
    // Server id of every record handed to saveOfflineJob.
    std::vector<std::string> parked;
    std::vector<std::array<std::int32_t, 8>> changes;

    IFaxFolder* getDefaultOutboxFolder() override { return outbox; }
    IFaxFolder* getDefaultInboxFolder() override { return inbox; }
    void notifyChanged(std::int32_t received, std::int32_t sent, std::int32_t sentState1,
                       std::int32_t sentState2, std::int32_t sentState3, std::int32_t archive,
                       std::int32_t flows, std::int32_t ownSent) override {
        changes.push_back(
            {received, sent, sentState1, sentState2, sentState3, archive, flows, ownSent});
    }
    std::string getRecordValue(const std::string& key) override {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    }
    bool keepServerRecord(IFaxFile* record, const std::string& localPath, int folderKind) override {
        kept.push_back({record ? record->getServerId() : std::string(), localPath, folderKind});
        return keepResult;
    }
    bool saveOfflineJob(IFaxFile* sendRecord) override {
        parked.push_back(sendRecord ? sendRecord->getServerId() : std::string());
        return parkResult;
    }
};

}  // namespace fax::test
