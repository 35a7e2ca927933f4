#pragma once
// A received fax record: listed by a server, kept by the local store, or read from an archived
// fax file. Its data is a CFaxRecvFileData, owned and deleted with it.

#include <memory>
#include <string>

#include "common/internal/faxcorefile.h"
#include "common/internal/faxrecvfiledata.h"

class IFaxConnectConfig;
class IFaxConnectConfigVector;
class IFaxUser;

// Not exported: used inside FaxCore only.
#pragma GCC visibility push(hidden)

class CFaxRecvFile : public CFaxCoreFile {
public:
    // Takes data and identity over.
    CFaxRecvFile(IFaxFolder* folder, CFileServerProperty* identity, CFaxRecvFileData* data);
    ~CFaxRecvFile() override;

    CFaxRecvFileData* getData() const { return m_data.get(); }

    std::string getLocalLine() override;
    PHONE_DATA* newPhoneData() override;

    // Factories; each returns a new record or null.
    static IFaxFile* fromListLine(IFaxFolder* folder, IFaxConnectConfig* account, IFaxUser* users,
                                  const std::string& line);
    static IFaxFile* fromStorage(IFaxFolder* folder, IFaxConnectConfigVector* accounts,
                                 IFaxFile::IStorageProperty* stored);
    static IFaxFile* fromArchiveFile(IFaxFolder* folder, const std::string& tiffPath, int utf8);

protected:
    std::string getDataOwner() override;
    unsigned doGetAction() override;

private:
    std::unique_ptr<CFaxRecvFileData> m_data;
};

#pragma GCC visibility pop
