#pragma once
// Sub-storage names of a store file's standard folders: the store-file folder opens (or
// creates) each standard folder's storage under its name. The user's subfolders are stored
// under their captions.

#include <array>

namespace fax::vault {

inline constexpr const char* INBOX_STORAGE = "inbox";
inline constexpr const char* OUTBOX_STORAGE = "outbox";
inline constexpr const char* DRAFT_STORAGE = "draft";
inline constexpr const char* SENT_STORAGE = "sent";
inline constexpr const char* FAILED_STORAGE = "failed";
inline constexpr const char* FLOW_STORAGE = "flow";
inline constexpr const char* ARCHIVE_STORAGE = "archive";
inline constexpr const char* TRASH_STORAGE = "trash";
// The sent internal forwards: the storage with the empty name.
inline constexpr const char* SENT_FLOW_STORAGE = "";

// The standard folders' names in their order.
inline constexpr std::array<const char*, 8> STANDARD_STORAGES = {
    INBOX_STORAGE,  OUTBOX_STORAGE, DRAFT_STORAGE,   SENT_STORAGE,
    FAILED_STORAGE, FLOW_STORAGE,   ARCHIVE_STORAGE, TRASH_STORAGE};

}  // namespace fax::vault
