#pragma once
// The stamp library's decisions over the file system, without widgets: the root categories and
// their tree order, which files are stamps, the order a folder is listed in, the free names of
// new categories and stamps, the folder new entries go to, and the checks of a new label.
// Paths use "/" and a folder path ends in "/". Any thread.

#include <string>
#include <vector>

class StampRules {
public:
    // Tree images of the entries (image list 2015).
    enum Image {
        IMAGE_SEAL = 0,
        IMAGE_TEXT = 1,
        IMAGE_HAND = 2,
        IMAGE_FOLDER = 3,
        IMAGE_STAMP = 4
    };
    // Blank stamps are made only in categories of this kind.
    static constexpr int kTextKind = 2;
    static constexpr int kFirstNumber = 1;
    static constexpr int kLastNumber = 999;

    struct Category {
        int kind;
        const char* folder;  // below the stamp root
        unsigned labelId;    // string id of the tree label
        int image;
    };
    // The root categories from the top of the tree.
    static const std::vector<Category>& categories();

    // The stamp root below a data folder (which ends in "/").
    static std::string stampRoot(const std::string& dataDir);

    // A file is a stamp when its name, lower-cased, holds ".gif" after its first character.
    static bool isStampName(const std::string& name);

    struct Listed {
        std::string path;   // a folder's ends in "/"
        std::string title;  // the name without its extension
        bool folder = false;
    };
    // A folder's entries in tree order: subfolders first (a later-listed one above an earlier
    // one), then stamps in listing order; the listing goes by name ignoring ASCII case. Files
    // that are not stamps are left out; a missing folder lists nothing.
    static std::vector<Listed> listFolder(const std::string& folder);

    // The name without its extension (the text after the last ".").
    static std::string title(const std::string& name);
    // The folder that new names and imports use for an entry's path: a folder itself, a stamp
    // its folder; ends in "/". An empty path gives `root`.
    static std::string selectedFolder(const std::string& entryPath, const std::string& root);
    // folder + prefix + the first number from 1 to 999 (four digits) + suffix that names
    // nothing yet; empty when every number is taken.
    static std::string makeFreeName(const std::string& folder, const std::string& prefix,
                                    const std::string& suffix);

    // Whether a typed label can become a file name in the entry's own folder: not empty, no
    // "/", "\", "..", control characters, and not ".".
    static bool labelAcceptable(const std::string& label);
    // The path a rename gives: the old path's folder + the label + the old name's extension.
    static std::string renamedPath(const std::string& oldPath, const std::string& label);
    // A path without the "/" at its end.
    static std::string withoutSlash(const std::string& path);
};
