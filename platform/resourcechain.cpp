#include "platform/resourcechain.h"

#include "platform/text.h"

#include <dlfcn.h>

#include <cstdio>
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
    std::string error;  // why no candidate could be used
};

// The library is searched for next to the module holding this code (the build and install
// trees keep all libraries in one directory), then by name. When none can be used, the reasons
// are said once on stderr: every text of the process is empty from then on.
const Chain& chain() {
    static Chain c;
    static std::once_flag once;
    std::call_once(once, [] {
        std::vector<std::string> candidates;
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&loadString), &info) && info.dli_fname) {
            auto dir = std::filesystem::path(info.dli_fname).parent_path();
            candidates.push_back((dir / "libOrvexRes.so").string());
            if (dir.filename() != "lib")
                candidates.push_back((dir.parent_path() / "lib" / "libOrvexRes.so").string());
        }
        candidates.emplace_back("libOrvexRes.so");
        std::string reasons;
        auto failed = [&reasons](const std::string& reason) {
            reasons += (reasons.empty() ? "" : "; ") + reason;
        };
        for (const auto& name : candidates) {
            void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* why = dlerror();
                failed(why ? why : name + ": cannot be loaded");
                continue;
            }
            if (auto fn = reinterpret_cast<GetStringFn>(dlsym(handle, "OrvexRes_GetString"))) {
                c.getString = fn;
                c.getData = reinterpret_cast<GetDataFn>(dlsym(handle, "OrvexRes_GetData"));
                c.path = name;
                return;  // stays loaded for the life of the process
            }
            failed(name + ": not a resource library (no OrvexRes_GetString)");
            dlclose(handle);
        }
        c.error = "the resource library OrvexRes could not be loaded: " + reasons;
        std::fprintf(stderr, "%s\n", c.error.c_str());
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

std::string resourceLoadError() {
    return chain().error;
}

}  // namespace fax::platform
