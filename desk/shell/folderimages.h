#pragma once
// Index of a folder type's picture in the folder image list (OrvexRes image list 2002).

inline constexpr unsigned kFolderImageList = 2002;

int folderImageIndex(int folderType);
