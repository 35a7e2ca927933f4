#pragma once
// An internal forward (flow job) record. Its data is a CFaxFlowFileData, owned by it.

#include <memory>
#include <string>

#include "common/internal/faxcorefile.h"
#include "common/internal/faxflowfiledata.h"

class IFaxConnectConfig;
class IFaxConnectConfigVector;
class IFaxUser;

// Not exported: used inside FaxCore only.
#pragma GCC visibility push(hidden)

class CFaxFlowFile : public CFaxCoreFile {
public:
    // Takes data and identity over.
    CFaxFlowFile(IFaxFolder* folder, int origin, CFileServerProperty* identity,
                 CFaxFlowFileData* data);
    ~CFaxFlowFile() override;

    CFaxFlowFileData* getData() const { return m_data.get(); }
    // Flow records have no local line.
    std::string getLocalLine() override { return {}; }

    // Factories; each returns a new record or null.
    static IFaxFile* fromListLine(IFaxFolder* folder, IFaxConnectConfig* account, IFaxUser* users,
                                  const std::string& line);
    static IFaxFile* fromParamText(IFaxFolder* folder, IFaxFile* existing,
                                   IFaxConnectConfig* account, IFaxUser* users,
                                   const std::string& text);
    static IFaxFile* fromStorage(IFaxFolder* folder, IFaxConnectConfigVector* accounts,
                                 IFaxFile::IStorageProperty* stored);
    // A new forward (ORIGIN_NEW_FLOW, no folder) of a send job (sourceData: its send data).
    static IFaxFile* newForward(CFaxCoreFile* source, CFaxSendFileData* sourceData,
                                const IFaxFlowFileData::DEST_DATA* to);

protected:
    std::string getDataOwner() override;
    unsigned doGetAction() override;

private:
    std::unique_ptr<CFaxFlowFileData> m_data;
};

#pragma GCC visibility pop
