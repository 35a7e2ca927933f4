#pragma once
// A library of the system opened by its name when a feature first needs it, instead of with the
// program: a library the start does not use costs the loader its dependencies at every start.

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
    bool resolve(const char* name, Fn*& fn) const {
        fn = reinterpret_cast<Fn*>(symbol(name));
        return fn != nullptr;
    }

private:
    void* symbol(const char* name) const;

    void* m_handle;
};

}  // namespace fax::platform
