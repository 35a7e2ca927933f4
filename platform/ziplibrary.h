#pragma once
// libzip's functions, the library opened on first use (SystemLibrary): the zip packages are read
// and written by a few features only, and the library brings the crypto library with it.

#include <zip.h>

namespace fax::platform {

struct ZipLibrary {
    zip_t* (*open)(const char* path, int flags, int* error);
    int (*close)(zip_t* archive);
    void (*discard)(zip_t* archive);
    const char* (*strerror)(zip_t* archive);
    zip_int64_t (*nameLocate)(zip_t* archive, const char* name, zip_flags_t flags);
    void (*statInit)(zip_stat_t* stat);
    int (*stat)(zip_t* archive, const char* name, zip_flags_t flags, zip_stat_t* stat);
    zip_file_t* (*fopen)(zip_t* archive, const char* name, zip_flags_t flags);
    zip_int64_t (*fread)(zip_file_t* file, void* buffer, zip_uint64_t size);
    int (*fclose)(zip_file_t* file);
    const char* (*fileStrerror)(zip_file_t* file);
    zip_source_t* (*sourceFile)(zip_t* archive, const char* path, zip_uint64_t start,
                                zip_int64_t length);
    void (*sourceFree)(zip_source_t* source);
    zip_int64_t (*fileAdd)(zip_t* archive, const char* name, zip_source_t* source,
                           zip_flags_t flags);
    void (*errorInitWithCode)(zip_error_t* error, int code);
    const char* (*errorStrerror)(zip_error_t* error);
    void (*errorFini)(zip_error_t* error);
};

// The loaded library's functions; null when it or one of them is missing.
const ZipLibrary* zipLibrary();

// The reason given when zipLibrary() is null.
inline constexpr char kZipLibraryMissing[] = "libzip.so.4 cannot be loaded";

}  // namespace fax::platform
