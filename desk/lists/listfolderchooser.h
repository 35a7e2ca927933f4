#pragma once
// The folder chooser the fax lists' move and copy ask for the target (null when cancelled): set
// by the main document while it lives; move and copy are not offered while it is empty.

#include <functional>

class IFaxFolder;

inline std::function<IFaxFolder*(int folderType)>& listFolderChooser() {
    static std::function<IFaxFolder*(int)> chooser;
    return chooser;
}
