#pragma once
// Access to the local store's root, handed to the server link. The server link borrows it and
// never deletes it through this interface.

#include <cstdint>
#include <string>

#include "ifaxfolder.h"

class IFaxFile;

class IStorageFolderAccess {
public:
    // Folder kinds of keepServerRecord.
    static constexpr int KEEP_BY_RULES = IFaxFolder::TYPE_NONE;  // kind and receive rules choose
    static constexpr int KEEP_FLOW_COPY = 8;  // an internal forward just handed to the server

    // Outbox of the first store file, where offline send jobs wait.
    virtual IFaxFolder* getDefaultOutboxFolder() = 0;
    virtual IFaxFolder* getDefaultInboxFolder() = 0;
    // Raises "content changed" on each default local folder whose counter is not 0.
    virtual void notifyChanged(std::int32_t received, std::int32_t sent, std::int32_t sentState1,
                               std::int32_t sentState2, std::int32_t sentState3,
                               std::int32_t archive, std::int32_t flows, std::int32_t ownSent) = 0;
    // Value kept per person under the key; empty for an unknown key.
    virtual std::string getRecordValue(const std::string& key) = 0;
    // Keeps a local copy of a server record with its downloaded document in the folder of the
    // kind given (KEEP_BY_RULES, KEEP_FLOW_COPY).
    virtual bool keepServerRecord(IFaxFile* record, const std::string& localPath,
                                  int folderKind) = 0;
    // Parks a send job as an offline block in the local default outbox.
    [[nodiscard]] virtual bool saveOfflineJob(IFaxFile* sendRecord) = 0;

protected:
    ~IStorageFolderAccess() = default;
};
