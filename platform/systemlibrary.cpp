#include "platform/systemlibrary.h"

#include <dlfcn.h>

namespace fax::platform {

SystemLibrary::SystemLibrary(const char* soname)
    : m_soname(soname ? soname : ""),
      m_handle(soname ? ::dlopen(soname, RTLD_NOW | RTLD_LOCAL) : nullptr) {
    if (!m_handle) {
        // The loader's reason names the library and says what is wrong with it.
        const char* why = soname ? ::dlerror() : nullptr;
        m_failure = why ? why : m_soname + " cannot be loaded";
    }
}

void* SystemLibrary::symbol(const char* name) {
    if (!m_handle)
        return nullptr;
    void* found = ::dlsym(m_handle, name);
    if (!found && m_failure.empty())
        m_failure = m_soname + " has no function " + name;
    return found;
}

}  // namespace fax::platform
