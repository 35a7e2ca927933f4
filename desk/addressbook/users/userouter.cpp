/*
 * Binds an outside module at run time through two C exports and forwards its requests to the
 * server user functions. Either both exports are found or neither is kept, so after a failed load
 * showing and closing do nothing.
 */
#include "desk/addressbook/users/userouter.h"

#include <dlfcn.h>

#include <cstdio>

#include "common/faxapputils.h"
#include "desk/libraries/faxfactories.h"

CUserOuterOne::CUserOuterOne(std::intptr_t context, const std::string& path) : m_context(context) {
    // Only a full path: a bare name would let the loader search other folders.
    if (path.empty() || path.front() != '/' || !(m_module = ::dlopen(path.c_str(), RTLD_NOW))) {
        std::fputs("loadLibrary failed.\n", stdout);
        std::fflush(stdout);
        return;
    }
    m_show = reinterpret_cast<ShowUserFrameFn>(::dlsym(m_module, "ShowUserFrame"));
    m_close = reinterpret_cast<CloseUserFrameFn>(::dlsym(m_module, "CloseUserFrame"));
    if (!m_show || !m_close) {
        std::fputs("GetProcAddress failed.\n", stdout);
        std::fflush(stdout);
        ::dlclose(m_module);
        m_module = nullptr;
        m_show = nullptr;
        m_close = nullptr;
    }
}

CUserOuterOne::~CUserOuterOne() {
    // Closing comes before unloading, as the code being called lives in the module.
    if (m_close)
        m_close();
    if (m_module)
        ::dlclose(m_module);
}

std::string CUserOuterOne::modulePath() {
    // No slash is added, so the root must end with one.
    return CFaxAppUtils::getLocalRootDir() + "lib/libFaxLodgeSuite.so";
}

void CUserOuterOne::showUserFrame() {
    // The module gets this object for its callbacks, so it has to outlive the module's use of it.
    if (m_show)
        m_show(m_context, this);
}

void CUserOuterOne::showLastError() {
    ShowLastFaxError();
}

int CUserOuterOne::deleteUser(IFaxFolder* server, IFaxUser::USER_DATA* user) {
    return DeleteServerUser(server, user);
}

int CUserOuterOne::modifyUser(IFaxFolder* server, IFaxUser::USER_DATA* user) {
    return ModifyServerUser(server, user);
}

int CUserOuterOne::addUser(IFaxFolder* server, IFaxUser::USER_DATA* user) {
    return AddServerUser(server, user);
}
