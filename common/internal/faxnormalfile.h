#pragma once
// A plain file record: an entry of a server archive or contact listing, or a document of the
// local draft, trash or archive folder. Its data is a CFaxNormalFileData, owned by it.

#include <memory>
#include <string>

#include "common/internal/faxcorefile.h"
#include "common/internal/faxnormalfiledata.h"

class IFaxConnectConfig;
class IFaxConnectConfigVector;
class IFaxUser;

// Not exported: used inside FaxCore only.
#pragma GCC visibility push(hidden)

class CFaxNormalFile : public CFaxCoreFile {
public:
    // Takes data and identity over.
    CFaxNormalFile(IFaxFolder* folder, int origin, CFileServerProperty* identity,
                   CFaxNormalFileData* data);
    ~CFaxNormalFile() override;

    CFaxNormalFileData* getData() const { return m_data.get(); }
    std::string getLocalLine() override;

    // Factories; each returns a new record or null. A blank line gives no record.
    static IFaxFile* fromListLine(IFaxFolder* folder, IFaxConnectConfig* account, IFaxUser* users,
                                  const std::string& line);
    static IFaxFile* fromStorage(IFaxFolder* folder, IFaxConnectConfigVector* accounts,
                                 IFaxFile::IStorageProperty* stored);

protected:
    std::string getDataOwner() override;
    unsigned doGetAction() override;

private:
    std::unique_ptr<CFaxNormalFileData> m_data;
};

#pragma GCC visibility pop
