#pragma once
// A library of the system opened by its name when a feature first needs it, instead of with the
// program: a library the start does not use costs the loader its dependencies at every start.

#include <string>

namespace fax::platform {

class SystemLibrary {
public:
    // Opens the library of that name (as "libcups.so.2") through the system's search; it stays
    // loaded until the process ends.
    explicit SystemLibrary(const char* soname);
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    bool isOpen() const { return m_handle != nullptr; }
    // Sets fn to the function of that name; false (fn null) when it or the library is missing.
    template <class Fn>
    bool resolve(const char* name, Fn*& fn) {
        fn = reinterpret_cast<Fn*>(symbol(name));
        return fn != nullptr;
    }
    // Why the library or the first function asked for and missing is not there; empty when
    // nothing was missing.
    const std::string& failure() const { return m_failure; }

private:
    void* symbol(const char* name);

    std::string m_soname;
    void* m_handle;
    std::string m_failure;
};

// A table of a library's functions (a struct of function pointers), filled once when made:
// resolveAll(library, table) resolves each and says whether all were found. Made as a
// function-local static, it is opened by the first caller of any thread and shared read-only.
template <class Table>
class LibraryFunctions {
public:
    template <class ResolveAll>
    LibraryFunctions(const char* soname, ResolveAll resolveAll) : m_library(soname) {
        m_found = resolveAll(m_library, m_table);
    }
    LibraryFunctions(const LibraryFunctions&) = delete;
    LibraryFunctions& operator=(const LibraryFunctions&) = delete;

    // The functions; null when the library or one of them is missing.
    const Table* get() const { return m_found ? &m_table : nullptr; }
    // Why get() is null, for the user: the loader's reason or the missing function.
    const std::string& failure() const { return m_library.failure(); }

private:
    SystemLibrary m_library;
    Table m_table{};
    bool m_found = false;
};

}  // namespace fax::platform
