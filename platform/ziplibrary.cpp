#include "platform/ziplibrary.h"

#include "platform/systemlibrary.h"

namespace fax::platform {

const ZipLibrary* zipLibrary() {
    static const ZipLibrary* const api = []() -> const ZipLibrary* {
        static const SystemLibrary library("libzip.so.4");
        static ZipLibrary loaded;
        const bool found = library.resolve("zip_open", loaded.open) &&
                           library.resolve("zip_close", loaded.close) &&
                           library.resolve("zip_discard", loaded.discard) &&
                           library.resolve("zip_strerror", loaded.strerror) &&
                           library.resolve("zip_name_locate", loaded.nameLocate) &&
                           library.resolve("zip_stat_init", loaded.statInit) &&
                           library.resolve("zip_stat", loaded.stat) &&
                           library.resolve("zip_fopen", loaded.fopen) &&
                           library.resolve("zip_fread", loaded.fread) &&
                           library.resolve("zip_fclose", loaded.fclose) &&
                           library.resolve("zip_file_strerror", loaded.fileStrerror) &&
                           library.resolve("zip_source_file", loaded.sourceFile) &&
                           library.resolve("zip_source_free", loaded.sourceFree) &&
                           library.resolve("zip_file_add", loaded.fileAdd) &&
                           library.resolve("zip_error_init_with_code", loaded.errorInitWithCode) &&
                           library.resolve("zip_error_strerror", loaded.errorStrerror) &&
                           library.resolve("zip_error_fini", loaded.errorFini);
        return found ? &loaded : nullptr;
    }();
    return api;
}

}  // namespace fax::platform
