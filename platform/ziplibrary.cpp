/*
 * Looks up libzip's entry points by name in libzip.so.4 and keeps them in one table for the whole
 * process. Both accessors below go through the same static object, so the table and the reason for
 * its absence come from one place.
 */
#include "platform/ziplibrary.h"

#include "platform/systemlibrary.h"

namespace fax::platform {

namespace {

const LibraryFunctions<ZipLibrary>& zipFunctions() {
    // Built once, on the first call of either accessor; C++ makes other threads that arrive
    // meanwhile wait for it.
    static const LibraryFunctions<ZipLibrary> functions("libzip.so.4", [](SystemLibrary& library,
                                                                          ZipLibrary& fn) {
        // The chain stops at the first name that is not found and yields false. A pointer added to
        // ZipLibrary needs its own entry here.
        return library.resolve("zip_open", fn.open) && library.resolve("zip_close", fn.close) &&
               library.resolve("zip_discard", fn.discard) &&
               library.resolve("zip_strerror", fn.strerror) &&
               library.resolve("zip_name_locate", fn.nameLocate) &&
               library.resolve("zip_stat_init", fn.statInit) &&
               library.resolve("zip_stat", fn.stat) && library.resolve("zip_fopen", fn.fopen) &&
               library.resolve("zip_fread", fn.fread) && library.resolve("zip_fclose", fn.fclose) &&
               library.resolve("zip_file_strerror", fn.fileStrerror) &&
               library.resolve("zip_source_file", fn.sourceFile) &&
               library.resolve("zip_source_free", fn.sourceFree) &&
               library.resolve("zip_file_add", fn.fileAdd) &&
               library.resolve("zip_error_init_with_code", fn.errorInitWithCode) &&
               library.resolve("zip_error_strerror", fn.errorStrerror) &&
               library.resolve("zip_error_fini", fn.errorFini) &&
               library.resolve("zip_get_num_entries", fn.getNumEntries) &&
               library.resolve("zip_get_name", fn.getName) &&
               library.resolve("zip_stat_index", fn.statIndex) &&
               library.resolve("zip_fopen_index", fn.fopenIndex);
    });
    return functions;
}

}  // namespace

const ZipLibrary* zipLibrary() {
    return zipFunctions().get();
}

const std::string& zipLibraryFailure() {
    return zipFunctions().failure();
}

std::string ZipLibrary::errorText(int code) const {
    zip_error_t error;
    errorInitWithCode(&error, code);
    // Copied before errorFini, which may free the text libzip keeps in the error object.
    std::string text = errorStrerror(&error);
    errorFini(&error);
    return text;
}

}  // namespace fax::platform
