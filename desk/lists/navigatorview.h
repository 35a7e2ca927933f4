#pragma once
// How a page document steps through the faxes of the list it was opened from. Folders are
// named by their full path, records by their local file name.

#include <string>

class IFaxFile;
class IFaxFolder;

class INavigatorDoc {
public:
    virtual ~INavigatorDoc() = default;
    // The list goes away: the document stops asking it.
    virtual void clearFolder() = 0;
    // The list now shows another folder.
    virtual void setFolder(IFaxFolder* folder) = 0;
};

class INavigatorView {
public:
    virtual ~INavigatorView() = default;
    // The record of that name when the list shows that folder; *out untouched otherwise.
    virtual void findFile(const std::string& folderPath, const std::string& fileName,
                          IFaxFile** out) = 0;
    // The next (or previous) record row after that name, the next unread one with unreadOnly;
    // *out untouched when there is none. The selection does not change.
    virtual void stepFile(bool forward, bool unreadOnly, const std::string& folderPath,
                          const std::string& fileName, IFaxFile** out) = 0;
    // Registered documents are borrowed; each is kept once.
    virtual void addNavigatorDoc(INavigatorDoc* doc) = 0;
    virtual void removeNavigatorDoc(INavigatorDoc* doc) = 0;
};
