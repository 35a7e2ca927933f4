#pragma once
// A folder that holds only subfolders: no records, no file actions.

#include "common/faxfolder.h"

class CFaxDataFolder : public CFaxFolder {
public:
    using CFaxFolder::CFaxFolder;

    int getFileCount() override;
    int getUnreadCount() override;

protected:
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override;

private:
    // Both fail with string 1416.
    int doHandleFiles(std::vector<std::string> names, std::vector<IFaxFile*>* files,
                      unsigned action, int subCode, const std::string& text, void* data) override;
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string& text, void* data) override;
    unsigned doGetAction() override;
    int onExpanding(int requested) override;
};
