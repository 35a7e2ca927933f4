#include "platform/resourcechain.h"

#include "platform/text.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace fax::platform {
namespace {

using GetStringFn = const char* (*)(unsigned);
using GetDataFn = const unsigned char* (*)(const char*, unsigned, std::size_t*);

struct Chain {
    GetStringFn getString = nullptr;
    GetDataFn getData = nullptr;
    std::string path;
};

// The library is searched for next to the module holding this code (the build and install
// trees keep all libraries in one directory), then by name.
const Chain& chain() {
    static Chain c;
    static std::once_flag once;
    std::call_once(once, [] {
        std::vector<std::string> candidates;
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&loadString), &info) && info.dli_fname) {
            auto dir = std::filesystem::path(info.dli_fname).parent_path();
            candidates.push_back((dir / "libOrvexRes.so").string());
            candidates.push_back((dir.parent_path() / "lib" / "libOrvexRes.so").string());
        }
        candidates.emplace_back("libOrvexRes.so");
        for (const auto& name : candidates) {
            void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                continue;
            if (auto fn = reinterpret_cast<GetStringFn>(dlsym(handle, "OrvexRes_GetString"))) {
                c.getString = fn;
                c.getData = reinterpret_cast<GetDataFn>(dlsym(handle, "OrvexRes_GetData"));
                c.path = name;
                return;  // stays loaded for the life of the process
            }
            dlclose(handle);
        }
    });
    return c;
}

}  // namespace

std::string loadString(unsigned id) {
    const char* text = chain().getString ? chain().getString(id) : nullptr;
    return text ? text : std::string();
}

std::string formatString(unsigned id, std::initializer_list<std::string> args) {
    return fax::text::formatText(loadString(id),
                                 std::vector<fax::text::FormatArg>(args.begin(), args.end()));
}

std::string loadResource(const char* kind, unsigned id) {
    std::size_t size = 0;
    const unsigned char* bytes = chain().getData ? chain().getData(kind, id, &size) : nullptr;
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string();
}

bool hasString(unsigned id) {
    return chain().getString && chain().getString(id) != nullptr;
}

std::string resourceLibraryPath() {
    return chain().path;
}

}  // namespace fax::platform
