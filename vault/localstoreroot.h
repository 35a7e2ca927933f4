#pragma once
// What the folders of a store file take from the top of the local fax tree: the server
// access, the configured accounts, the client options and the one lock of the store. The local
// store root implements it beside its folder interface; the folders find it as their topmost
// ancestor. Everything returned is borrowed and may be null (before the client wires the roots).

#include "vault/storelock.h"

class IFaxConnectConfigVector;
class IFaxOptionConfig;
class IServerFolderAccess;

class CLocalStoreRoot {
public:
    virtual IServerFolderAccess* getServerAccess() = 0;
    virtual IFaxConnectConfigVector* getConnectConfigs() = 0;
    virtual IFaxOptionConfig* getOptionConfig() = 0;

    // Guards every store file below the root: the user-interface thread and the server link's
    // worker threads hold it while they act on a folder or a record.
    CStoreLock& getStoreLock() { return m_lock; }

protected:
    ~CLocalStoreRoot() = default;

private:
    CStoreLock m_lock;
};
