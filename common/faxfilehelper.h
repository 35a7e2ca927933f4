#pragma once
// The entry point through which the other deliverables create and inspect fax records without
// knowing the record classes. Static members only; results that are records belong to the
// caller. Null or FALSE results set no last error of their own unless said so.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "ifaxfile.h"
#include "ifaxflowfiledata.h"
#include "ifaxnormalfiledata.h"
#include "ifaxoptionconfig.h"
#include "ifaxrecvfiledata.h"
#include "ifaxruleconfig.h"
#include "ifaxsendfiledata.h"

class IFaxConnectConfig;
class IFaxConnectConfigVector;
class IFaxFolder;
class IFaxUser;

class FaxFileHelper {
public:
    FaxFileHelper() = delete;

    // One line of the appliance's transfer log: its tab-separated fields, field 0 first.
    // Field 13 (the reason) is unquoted and translated.
    struct LOG_DATA {
        std::array<std::string, 19> fields;
    };

    // The listing format of the folder's type (server queues and the folders of an archive
    // file); empty for folders without one.
    static std::string getServerQueryFullFmt(IFaxFolder* folder);
    // A record from a line of the folder's listing (a server queue's or an archive folder's);
    // null for other folders or a line that gives no record.
    static IFaxFile* parseServerJobLine(IFaxFolder* folder, IFaxConnectConfig* account,
                                        IFaxUser* users, const std::string& line);
    // A job from its parameter text: the existing record refreshed, or a new one.
    static IFaxFile* paraseServerJobInfo(IFaxFolder* folder, IFaxFile* existing,
                                         IFaxConnectConfig* account, IFaxUser* users,
                                         const std::string& text);
    // A locally kept received fax or plain file.
    static IFaxFile* parseLocalJobLine(IFaxFolder* folder, IFaxConnectConfigVector* accounts,
                                       IFaxFile::IStorageProperty* stored);
    // A locally kept send or flow job.
    static IFaxFile* paraseLocalJobInfo(IFaxFolder* folder, IFaxConnectConfigVector* accounts,
                                        IFaxFile::IStorageProperty* stored);
    // A record from an archived fax file or queue file (path).
    static IFaxFile* parseArchiveFile(IFaxFolder* folder, const std::string& path, int utf8);

    // New empty send job with the options.
    static IFaxFile* initToSend(IFaxOptionConfig::CFaxSendOptionData* options);
    // New send job that resends a job or forwards a flow job or a received fax.
    static IFaxFile* initToSend(IFaxFile* record, IFaxOptionConfig::CFaxSendOptionData* options);
    // New internal forward of a send job to the receiver.
    static IFaxFile* initToSend(IFaxFile* record, IFaxFlowFileData::DEST_DATA* receiver);
    // TRUE with the local path of the job's document.
    static int requireSendToServerFile(IFaxFile* job, std::string& path);

    static unsigned getOfflineSizeof();
    // A new offline block filled from the job; null (last error set) when the job's document
    // path does not fit the block.
    static IFaxSendFileData::IOfflineFile* saveToOffline(IFaxFile* job);
    // A new zeroed block to read stored bytes into.
    static IFaxSendFileData::IOfflineFile* createOffline();
    // A new send record (ORIGIN_OFFLINE_SEND) in the folder rebuilt from a block, or null.
    static IFaxFile* ReadFromOfflineFile(IFaxFolder* folder, const std::string& id,
                                         const std::string& identityText,
                                         IFaxSendFileData::IOfflineFile* block);
    // Marks the job failed with the reason; FALSE when its text has no state or status line.
    static int setFailed(IFaxFile* job, const std::string& reason);
    // The most lines of the transfer log read: about as many real lines as the log's download
    // bound holds, while a log of short lines stays far from taking all memory.
    static constexpr std::size_t LOG_LINES = std::size_t{1} << 18;
    // Reads the transfer log; FALSE (vector untouched) when the file cannot be opened or holds
    // more than LOG_LINES lines (last error set).
    static int readlog(const std::string& path, std::vector<LOG_DATA>* out, int utf8);

    static void addStatus(IFaxFile* record, int bits);
    static void deleteStatus(IFaxFile* record, int bits);
    // Points the job at another server account.
    static void changeSendServer(IFaxFile* job, IFaxConnectConfig* account);

    // The data interfaces; null for a record of another kind.
    static IFaxFlowFileData* getFlowFileFlowProperty(IFaxFile* record);
    static IFaxSendFileData* getFlowFileSendProperty(IFaxFile* record);
    static IFaxSendFileData* getSendFileProperty(IFaxFile* record);
    static IFaxRecvFileData* getRecvFileProperty(IFaxFile* record);
    static IFaxNormalFileData* getNormalFileProperty(IFaxFile* record);

    static int isSameConnect(IFaxFile* record, IFaxConnectConfig* account);
    static int isSameConnect(IFaxFile* a, IFaxFile* b);
    // Key of the ids already copied from the record's appliance ("<MAC>receive" and so on).
    static std::string getNewRecordFile(IFaxFile* record);
    // Full path of the folder a received fax goes to by the rules; empty when none says.
    static std::string getRecvTargetFolder(IFaxRuleActionConfig::ENUM_RULE_ACTION_TYPE action,
                                           IFaxFolder* folder, IFaxFile* fax,
                                           IFaxRuleConfigVector* rules);
    // A file action on one record through its folder; the folder's result.
    static int handleFile(IFaxFile* record, unsigned action, int subCode, const std::string& text,
                          void* data);
    static std::string getFolderFullPath(IFaxFile* record);

    // Draws `text` (UTF-8, at most 4095 bytes) in black into the TIFF file at `path`, on page
    // `page` (1 the first, -1 the last, 0 every page), with its top at (x, y) and `size` pixels
    // high; x below 1 counts from the right edge, y below 1 from the bottom edge. `font` (at
    // most 31 bytes) is matched by fontconfig. Every page is written back through a temporary
    // file, so a failure leaves the file as it was. TRUE when the file was written; FALSE with
    // the reason in the last error.
    [[nodiscard]] static int WriteTextToTIF(const std::string& path, int page, long x, long y,
                                            const std::string& text, const std::string& font,
                                            int size);
};
