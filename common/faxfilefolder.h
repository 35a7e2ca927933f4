#pragma once
// A folder that holds fax records: action 128 lists them into the caller's vector.

#include "common/faxfolder.h"

class CFaxFileFolder : public CFaxFolder {
public:
    using CFaxFolder::CFaxFolder;

    // TRUE for CATGORY_FILES, else the base answer.
    int isCatgory(ENUM_CATGORY category) override;

protected:
    // 128 with a vector lists through doListFiles; without one it fails with string 1373.
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override;

    // Appends one new record per record held; the records belong to the receiver.
    virtual int doListFiles(std::vector<IFaxFile*>* files, const std::string& text) = 0;
};
