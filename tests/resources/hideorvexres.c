// Loaded with LD_PRELOAD: the resource library cannot be found by any name, as on a system where
// it is missing. The loader's own reason comes back through dlerror.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

void* dlopen(const char* file, int mode) {
    static void* (*next)(const char*, int);
    if (!next)
        next = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    if (file && strstr(file, "libOrvexRes")) {
        char missing[4096];
        snprintf(missing, sizeof missing, "%s.missing", file);
        return next(missing, mode);
    }
    return next(file, mode);
}
