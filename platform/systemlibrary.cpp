#include "platform/systemlibrary.h"

#include <dlfcn.h>

namespace fax::platform {

SystemLibrary::SystemLibrary(const char* soname)
    : m_handle(soname ? ::dlopen(soname, RTLD_NOW | RTLD_LOCAL) : nullptr) {}

void* SystemLibrary::symbol(const char* name) const {
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

}  // namespace fax::platform
