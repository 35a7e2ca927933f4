#pragma once
// libzip's functions, the library opened on first use (SystemLibrary): the zip packages are read
// and written by a few features only, and the library brings the crypto library with it.

#include <zip.h>

#include <string>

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
    // Entries by index (the archive reader).
    zip_int64_t (*getNumEntries)(zip_t* archive, zip_flags_t flags);
    const char* (*getName)(zip_t* archive, zip_uint64_t index, zip_flags_t flags);
    int (*statIndex)(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat);
    zip_file_t* (*fopenIndex)(zip_t* archive, zip_uint64_t index, zip_flags_t flags);

    // libzip's text for an error code (as zip_open sets).
    std::string errorText(int code) const;
};

// The loaded library's functions; null when it or one of them is missing.
const ZipLibrary* zipLibrary();

// Why zipLibrary() is null: the loader's reason or the missing function.
const std::string& zipLibraryFailure();

}  // namespace fax::platform
