#pragma once
// Entry points of the local store. The client calls them on its user-interface thread.

#include <functional>
#include <string>

class IConfigFactory;
class IFaxFolder;
class IFaxShell;
class IServerFolderAccess;
class IStorageFolderAccess;

class FaxVaultHelper {
public:
    // Asked for a configured store file that is missing: TRUE with the chosen file's path,
    // FALSE when the user chose none.
    using LocateFile = std::function<bool(const std::string& missing, std::string* chosen)>;

    // The local root, made by the first call that gives both arguments; later calls return it.
    // Null while there is none.
    static IFaxFolder* getFactoryFolder(IFaxShell* shell, IConfigFactory* config);
    // Null without a root.
    static IStorageFolderAccess* getLocalAccess();
    // Kept by the root (borrowed); ignored without a root.
    static void setServerAccess(IServerFolderAccess* access);
    // Deletes the root with every store-file folder.
    static void clearFactory();
    // How the root asks the user for a missing store file; set before the root is made.
    static void setLocateFile(LocateFile locate);

    // The default folders of the person's own store file; null without a root.
    static IFaxFolder* getDefaultInboxFolder();
    static IFaxFolder* getDefaultFlowFolder();
    static IFaxFolder* getDefaultSentFolder();
    static IFaxFolder* getDefaultSentFailFolder();
    static IFaxFolder* getDefaultDraftFolder();
    // Imports the file as a record named `name` into the folder of that full path (empty: the
    // default inbox for kind 4, the drafts for kind 11) when the folder is of that kind.
    [[nodiscard]] static int saveFromLocal(int folderKind, const std::string& folderPath,
                                           const std::string& name, const std::string& file);
};
