#pragma once
// Where an item opened from the local store is saved back: the page documents, the send sheet
// and the draft editor keep one and hand its fields to FaxVaultHelper::saveFromLocal.

#include <string>

#include "ifaxfolder.h"

struct LOCAL_SAVE_DATA {
    // Full path of the local folder, as FaxFileHelper::getFolderFullPath gives it; empty means
    // the default folder of folderType.
    std::string folderPath;
    // Every owner sets it; TYPE_NONE until then.
    IFaxFolder::ENUM_TYPE folderType = IFaxFolder::TYPE_NONE;
    // The item's name in that folder; empty for an item not stored yet.
    std::string fileName;
};
