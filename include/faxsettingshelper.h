#pragma once
// Entry points of FaxSettings: the process-wide configuration factory.

#include <string>

class IConfigFactory;
class IFaxShell;

class FaxSettingsHelper {
public:
    FaxSettingsHelper() = default;
    FaxSettingsHelper(const FaxSettingsHelper&) = default;
    FaxSettingsHelper& operator=(const FaxSettingsHelper&) = default;
    virtual ~FaxSettingsHelper() = default;

    // The first call makes the factory and reads the configuration file (empty directory: the
    // person directory; empty file name: "faxFaxTally.xml"); later calls return it and ignore
    // their arguments. The shell is borrowed and may be null. Any thread.
    static IConfigFactory* getConfigFactory(IFaxShell* shell, const std::string& directory,
                                            const std::string& fileName);
    // Saves and deletes the factory; nothing happens without one.
    static void clearFactory();
    // For a burst of saves, as a start makes them: while held (the calls nest), saves change
    // the document only, and a new file is not written yet; the last release writes the file
    // once when anything waits. Clearing the factory writes it in any case.
    static void holdSaves();
    static void releaseSaves();
    // The install root's part of what the client expects on the machine: the Ghostscript machine
    // values and the install root's folders (bin/lang/), written or made only when they differ
    // or are missing. The installer runs it as root, so a user's start finds them in place; the
    // client checks them at each start. Empty when done, else what could not be done.
    static std::string prepareInstallRoot();
};
