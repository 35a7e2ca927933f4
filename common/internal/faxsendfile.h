#pragma once
// A send job record: a job on the client, in a server's outbox or sent queue, in the local
// store or in an archive. Its data is a CFaxSendFileData, owned and deleted with it.

#include <memory>
#include <string>

#include "common/internal/faxcorefile.h"
#include "common/internal/faxsendfiledata.h"
#include "ifaxoptionconfig.h"

class IFaxConnectConfig;
class IFaxConnectConfigVector;
class IFaxUser;

class CFaxSendFile : public CFaxCoreFile {
public:
    // Takes data and identity over.
    CFaxSendFile(IFaxFolder* folder, int origin, CFileServerProperty* identity,
                 CFaxSendFileData* data);
    ~CFaxSendFile() override;

    CFaxSendFileData* getData() const { return m_data.get(); }

    std::string getLocalLine() override;
    PHONE_DATA* newPhoneData() override;

    // Factories; each returns a new record or null (nothing left behind).
    static IFaxFile* fromListLine(IFaxFolder* folder, IFaxConnectConfig* account, IFaxUser* users,
                                  const std::string& line);
    // With an existing record its data is parsed again and the record returned.
    static IFaxFile* fromParamText(IFaxFolder* folder, IFaxFile* existing,
                                   IFaxConnectConfig* account, IFaxUser* users,
                                   const std::string& text);
    static IFaxFile* fromStorage(IFaxFolder* folder, IFaxConnectConfigVector* accounts,
                                 IFaxFile::IStorageProperty* stored);
    static IFaxFile* fromQueueFile(IFaxFolder* folder, const std::string& path, int utf8);
    static IFaxFile* fromOffline(IFaxFolder* folder, const std::string& id,
                                 const std::string& identityText,
                                 IFaxSendFileData::IOfflineFile* block);
    static IFaxFile* newFromOptions(IFaxOptionConfig::CFaxSendOptionData* options);
    // A new job that sends the document of a job or flow job (data: its send data) again.
    static IFaxFile* newResend(CFaxCoreFile* source, CFaxSendFileData* sourceData,
                               IFaxOptionConfig::CFaxSendOptionData* options);
    // A new job that sends a received fax's document on.
    static IFaxFile* newForward(CFaxCoreFile* source,
                                IFaxOptionConfig::CFaxSendOptionData* options);

    // Id of a new job: the local time as "%Y%m%d%H%M%S.tif".
    static std::string newJobId();

protected:
    std::string getDataOwner() override;
    unsigned doGetAction() override;

private:
    static IFaxFile* finishNewJob(CFaxCoreFile* source, CFaxSendFileData* data,
                                  IFaxOptionConfig::CFaxSendOptionData* options);

    std::unique_ptr<CFaxSendFileData> m_data;
};
