#pragma once
// A server node's users folder: the appliance's user directory (units, departments, users,
// groups and roles) read with "SITE ULIST", or on appliances before 010300 from their user file
// "/custom/FaxDial.conf", and the changes the user administration makes to it (folder action
// 0x4000: sub-code 0 add, 1 delete, 2 modify, data an IFaxUser::USER_DATA*).
//
// The cache is read on the user-interface thread and by the refresh workers (owner lookups), and
// reloaded on the user-interface thread: it is guarded by a lock of its own, lookups hand out
// copies, and the appliance is never asked while that lock is held (the connection's lock is
// taken first by the workers). The list of getUserList and its entries stay valid on the
// user-interface thread until it reloads (getUserList with reload, or a change), even when a
// worker's refreshLogonUser read the directory anew meanwhile.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/link/serverfolder.h"
#include "ifaxuser.h"

class CServerUserFolder : public CServerDataFolder, public IFaxUser {
public:
    static constexpr int NO_UNIT = 60002;
    // Actions offered besides ACTION_USER_ADMIN: the user administration may be opened.
    static constexpr unsigned ACTION_VIEW_USERS = 0x2000;

    // The node and the connection are borrowed.
    CServerUserFolder(IFaxFolder* node, CServerConnection* connection);
    ~CServerUserFolder() override;

    bool selectUsers(SELECT_PARAM* param, CWnd* parent) override;
    bool getUserByName(const std::string& name, USER_DATA* out) override;
    bool getUserById(int id, USER_DATA* out) override;
    bool findUser(const std::string& idOrName, USER_DATA* out) override;
    std::vector<USER_DATA*>* getUserList(bool reload) override;
    bool refreshLogonUser() override;

    // Each TRUE on success, else FALSE with the reason in the last error.
    bool addUser(USER_DATA* entry);
    bool deleteUser(USER_DATA* entry);
    bool modifyUser(USER_DATA* entry);

    // The logon context of the last "SITE ULIST" read.
    int getUnitId() const;
    std::string getGroupIds() const;
    std::string getDepartmentIds() const;
    std::string getDepartmentNames() const;

    // Where the older appliances' user file is kept here (one copy per appliance: nodes of
    // several appliances read and rewrite theirs side by side) and on the appliance.
    std::string getLocalFilePath() const { return tempPath("FaxDialbook", ".local"); }
    static constexpr const char* SERVER_FILE = "/custom/FaxDial.conf";

    // One line of the "SITE ULIST" reply as an entry; false for a line of other than nine
    // fields.
    static bool parseDirectoryLine(const std::string& line, USER_DATA& entry);
    // One line of the older user file (index from 0) as an entry.
    static USER_DATA parseFileLine(const std::string& line, int index);
    // The display name with a backslash after every character that needs one on the wire.
    static std::string escapeDisplayName(const std::string& name);

protected:
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override;

private:
    unsigned doGetAction() override;

    using List = std::vector<std::unique_ptr<USER_DATA>>;
    struct Context {
        int unitId = NO_UNIT;
        std::string groupIds;
        std::string departmentIds;
        std::string departmentNames;
    };

    bool readNewer(List& list, Context& context);
    bool readOlder(List& list);
    static void computeContext(const List& list, const std::string& login, Context& context);
    // Reads the directory into the cache unless it was read since the last reload (an empty
    // directory too); with retry also after a failed read, unless one failed while this call
    // opened its scope (the login's own read): its error is the answer. A lookup does not
    // retry: every record of a listing looks its owner up. A lookup never fetches the older
    // user file.
    void ensureLoaded(bool retry);
    // Empties the cache; its entries stay valid for the view until the next reload.
    void dropCache();
    bool lookupById(int id, USER_DATA* out);
    bool lookupByName(const std::string& name, USER_DATA* out);
    bool isNewer();

    // Logs on and sends a change answered by 200; false with string failure set (the reply as
    // its detail) when refused.
    bool sendChange(const std::string& command, unsigned failure, std::string* reply);
    bool addNewer(USER_DATA& entry);
    bool deleteNewer(const USER_DATA& entry);
    bool modifyNewer(USER_DATA& entry);
    bool changeOlder(USER_DATA& entry, bool modify);
    bool deleteOlder(const USER_DATA& entry);
    // The local copy of the user file as text, fetched when there is none; false (string 1381
    // with its path) when it cannot be had: a rewrite without it would lose the other users.
    bool readLocalCopy(std::string& text);
    // Rewrites the user file (text, the local copy) without (or with the changed) line of the
    // entry and stores it; created tells whether the rewritten file was made.
    [[nodiscard]] bool rewriteUserFile(const USER_DATA& entry, const std::string& text, bool remove,
                                       bool& created);
    void followOwnPassword(const USER_DATA& entry);
    // base + "-" + the appliance's host and port + suffix, in the temporary directory.
    std::string tempPath(const std::string& base, const std::string& suffix) const;

    mutable std::mutex m_lock;
    List m_entries;
    bool m_loaded = false;     // read since the last reload
    bool m_attempted = false;  // a read was tried since the last reload
    unsigned m_reads = 0;      // counts the reads done (failed ones too)
    // The last error of the last failed read.
    long m_readErrNum = 0;
    std::string m_readError;
    unsigned m_generation = 0;  // counts the changes of m_entries
    // The list handed out by getUserList (the user-interface thread's view) and the cache it
    // was made of; the views and entries that reads on other threads replaced since, kept until
    // that thread reloads.
    std::unique_ptr<std::vector<USER_DATA*>> m_view;
    unsigned m_viewGeneration = 0;
    std::vector<std::unique_ptr<std::vector<USER_DATA*>>> m_retiredViews;
    List m_retired;
    Context m_context;
};
