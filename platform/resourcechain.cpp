#include "platform/resourcechain.h"

#include "platform/text.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace fax::platform {
namespace {

using GetStringFn = const char* (*)(unsigned);
using GetDataFn = const unsigned char* (*)(const char*, unsigned, std::size_t*);

struct Chain {
    void* handle = nullptr;
    GetStringFn getString = nullptr;
    GetDataFn getData = nullptr;
    std::string path;
    std::string error;  // why no candidate could be used
    bool tried = false;
};

std::shared_mutex& chainLock() {
    static std::shared_mutex lock;
    return lock;
}

Chain& chainState() {
    static Chain c;
    return c;
}

// The library is searched for next to the module holding this code (the build and install
// trees keep all libraries in one directory), then by name. When none can be used, the reasons
// are said once on stderr: every text of the process is empty from then on. Writer lock held.
void load(Chain& c) {
    c.tried = true;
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
            c.handle = handle;
            c.getString = fn;
            c.getData = reinterpret_cast<GetDataFn>(dlsym(handle, "OrvexRes_GetData"));
            c.path = name;
            c.error.clear();
            return;  // stays loaded until freeResourceLibrary
        }
        failed(name + ": not a resource library (no OrvexRes_GetString)");
        dlclose(handle);
    }
    c.error = "the resource library OrvexRes could not be loaded: " + reasons;
    static std::once_flag said;
    std::call_once(said, [&c] { std::fprintf(stderr, "%s\n", c.error.c_str()); });
}

// Runs fn on the loaded chain (loading it first when needed); the library stays loaded while
// fn runs.
template <class Fn>
auto withChain(Fn fn) {
    {
        std::shared_lock read(chainLock());
        if (chainState().tried)
            return fn(chainState());
    }
    std::unique_lock write(chainLock());
    if (!chainState().tried)
        load(chainState());
    return fn(chainState());
}

}  // namespace

std::string loadString(unsigned id) {
    return withChain([id](const Chain& c) {
        const char* text = c.getString ? c.getString(id) : nullptr;
        return text ? std::string(text) : std::string();
    });
}

std::string formatString(unsigned id, std::initializer_list<std::string> args) {
    return fax::text::formatText(loadString(id),
                                 std::vector<fax::text::FormatArg>(args.begin(), args.end()));
}

std::string loadResource(const char* kind, unsigned id) {
    return withChain([kind, id](const Chain& c) {
        std::size_t size = 0;
        const unsigned char* bytes = c.getData ? c.getData(kind, id, &size) : nullptr;
        return bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string();
    });
}

bool hasString(unsigned id) {
    return withChain([id](const Chain& c) { return c.getString && c.getString(id) != nullptr; });
}

std::string resourceLibraryPath() {
    return withChain([](const Chain& c) { return c.path; });
}

std::string resourceLoadError() {
    return withChain([](const Chain& c) { return c.error; });
}

void freeResourceLibrary() {
    std::unique_lock write(chainLock());
    Chain& c = chainState();
    if (c.handle)
        dlclose(c.handle);
    c = Chain{};
}

}  // namespace fax::platform
