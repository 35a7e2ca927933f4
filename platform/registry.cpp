/*
 * Each hive is an XML tree of nested key elements with value elements inside them, and every call
 * parses the file anew, so nothing of a hive is cached between calls. Reads load the document
 * without the lock and rely on the save's rename to meet a whole file. Changes all pass through
 * modify, which locks, loads, hands the document to a small callback and saves only when the
 * callback answers true. The process-wide accessor gives either the replacement pointer or one
 * static file-backed instance.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>
#include <sstream>

#include "platform/paths.h"
#include "platform/safefile.h"

namespace fax::platform {
namespace {

namespace fs = std::filesystem;

// These names are the stored format. With another root tag loadHive would call an existing hive
// corrupt, and the next change would move it aside.
constexpr const char* kRootTag = "registry";
constexpr const char* kKeyTag = "key";
constexpr const char* kValueTag = "value";
// Stored in each value's "type" attribute; the getters compare it exactly, with case.
constexpr const char* kText = "string";
constexpr const char* kNumber = "dword";

// Folds only A to Z, so the result does not depend on the locale and bytes above 127 must match
// exactly.
bool sameName(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        const auto lx = x >= 'A' && x <= 'Z' ? x + 32 : x;
        const auto ly = y >= 'A' && y <= 'Z' ? y + 32 : y;
        if (lx != ly)
            return false;
    }
    // Both names must end together: "Run" against "Runs" leaves the loop at i = 3 with b.size() =
    // 4, so they differ.
    return a[i] == '\0' && i == b.size();
}

// Empty parts are dropped, so leading, trailing and doubled backslashes do not matter:
// "\Software\\App\" gives "Software" and "App". An empty key gives no parts.
std::vector<std::string> splitKey(const std::string& key) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : key) {
        if (c == '\\') {
            if (!part.empty())
                parts.push_back(std::move(part));
            // A moved-from string has no specified content, so it is emptied before the next part
            // is gathered.
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(std::move(part));
    return parts;
}

// The first match in file order wins. An element without a name attribute reads as having the
// empty name.
pugi::xml_node child(pugi::xml_node parent, const char* tag, const std::string& name) {
    for (auto n : parent.children(tag))
        if (sameName(n.attribute("name").value(), name))
            return n;
    return {};
}

// The key's element, or an empty node when it does not exist (create = false).
pugi::xml_node findKey(pugi::xml_document& doc, const std::string& key, bool create) {
    // The walk starts at the root element, so a key without parts yields the root itself. The node
    // returned is a handle into doc and is good only while doc lives.
    pugi::xml_node node = doc.child(kRootTag);
    if (!node) {
        if (!create)
            return {};
        node = doc.append_child(kRootTag);
    }
    for (const auto& part : splitKey(key)) {
        pugi::xml_node next = child(node, kKeyTag, part);
        if (!next) {
            if (!create)
                return {};
            next = node.append_child(kKeyTag);
            // A new element takes the caller's spelling; later calls that differ only in case find
            // it and leave that spelling alone.
            next.append_attribute("name") = part.c_str();
        }
        node = next;
    }
    return node;
}

// The split decides what modify may do: Missing and Ok go on, Unreadable stops with the file
// untouched, and Corrupt moves the file away first.
enum class Load { Missing, Ok, Unreadable, Corrupt };

Load loadHive(const std::string& path, pugi::xml_document& doc) {
    std::error_code ec;
    // A false answer with an error set means the path could not be examined, for instance because
    // a folder denies access. Taking that for Missing would let a change start from an empty hive.
    if (!fs::exists(path, ec))
        return ec ? Load::Unreadable : Load::Missing;
    // Values keep their exact text: blanks alone and carriage returns included.
    constexpr unsigned kFlags =
        (pugi::parse_default | pugi::parse_ws_pcdata_single) & ~pugi::parse_eol;
    const auto parsed = doc.load_file(path.c_str(), kFlags, pugi::encoding_utf8);
    switch (parsed.status) {
        case pugi::status_ok:
            // Well-formed XML under some other root element is not a hive either.
            return doc.child(kRootTag) ? Load::Ok : Load::Corrupt;
        // The file can still vanish between the check above and the load.
        case pugi::status_file_not_found:
            return Load::Missing;
        case pugi::status_io_error:
        case pugi::status_out_of_memory:
        case pugi::status_internal_error:
            return Load::Unreadable;
        // Syntax errors end here, as does a file without any element.
        default:
            return Load::Corrupt;
    }
}

// Closes its descriptor at the end of the scope. modify relies on this to drop the lock on every
// return path; copying is barred because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int f = fd_;
        fd_ = -1;
        return f;
    }

private:
    int fd_;
};

// Writes the document beside the hive and moves it over the hive.
bool replaceHive(const std::string& path, const pugi::xml_document& doc, mode_t mode) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return static_cast<bool>(saveFile(path, out.str(), SaveMode{mode, false}));
}

// Removes what a writer killed before its rename left beside the hive: the save's temporary
// files (isPendingName). Only called under the lock, so no live writer of the hive has one open.
void removeStaleTemporaries(const std::string& hive) {
    const fs::path path(hive);
    const std::string target = path.filename().string();
    std::error_code ec;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // With the error code passed in, a folder that cannot be opened gives an empty loop and the
    // change carries on.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        // For the hive "registry.xml" this picks "registry.xml.tmpAb12Cd" but not
        // "registry.xml.lock" or "registry.xml.corrupt".
        if (!isPendingName(target, entry.path().filename().string()) || !entry.is_regular_file(ec))
            continue;
        fs::remove(entry.path(), ec);
    }
}

// The two paths are the only members and stay as constructed. Each call works on a document of its
// own, so threads meet only at the files.
class FileRegistry final : public Registry {
public:
    FileRegistry(std::string user, std::string machine)
        : user_(std::move(user)), machine_(std::move(machine)) {}

    bool setString(RegRoot root, const std::string& key, const std::string& name,
                   const std::string& value) override {
        // The callback answers true even when the value is unchanged, so every set rewrites the
        // hive.
        return modify(root, [&](pugi::xml_document& doc) {
            setValue(findKey(doc, key, true), name, kText, value);
            return true;
        });
    }

    bool setNumber(RegRoot root, const std::string& key, const std::string& name,
                   std::uint32_t value) override {
        return modify(root, [&](pugi::xml_document& doc) {
            setValue(findKey(doc, key, true), name, kNumber, std::to_string(value));
            return true;
        });
    }

    std::optional<std::string> getString(RegRoot root, const std::string& key,
                                         const std::string& name) override {
        pugi::xml_document doc;
        const pugi::xml_node v = findValue(root, doc, key, name);
        if (!v || std::string_view(v.attribute("type").value()) != kText)
            return std::nullopt;
        // The text belongs to the local document, so it is copied out before that is destroyed.
        return std::string(v.text().get());
    }

    std::optional<std::uint32_t> getNumber(RegRoot root, const std::string& key,
                                           const std::string& name) override {
        pugi::xml_document doc;
        const pugi::xml_node v = findValue(root, doc, key, name);
        if (!v || std::string_view(v.attribute("type").value()) != kNumber)
            return std::nullopt;
        const char* text = v.text().get();
        char* end = nullptr;
        // strtoul reports overflow only through errno and does not clear it on success, so an old
        // error must not linger here.
        errno = 0;
        const unsigned long n = std::strtoul(text, &end, 10);
        // The whole text must be a number that fits: an empty text, "12x" and "4294967296" (one
        // above UINT32_MAX) all give nullopt.
        if (!*text || *end || errno || n > UINT32_MAX)
            return std::nullopt;
        return static_cast<std::uint32_t>(n);
    }

    bool deleteValue(RegRoot root, const std::string& key, const std::string& name) override {
        return modify(root, [&](pugi::xml_document& doc) {
            // Looked up without creating, so deleting from an absent key does not leave new empty
            // keys behind.
            pugi::xml_node k = findKey(doc, key, false);
            pugi::xml_node v = k ? child(k, kValueTag, name) : pugi::xml_node();
            return v && k.remove_child(v);
        });
    }

    bool deleteKey(RegRoot root, const std::string& key) override {
        // A key without parts would resolve to the root element, and removing that would drop the
        // whole hive.
        if (splitKey(key).empty())
            return false;
        return modify(root, [&](pugi::xml_document& doc) {
            pugi::xml_node k = findKey(doc, key, false);
            return k && k.parent().remove_child(k);
        });
    }

    bool keyExists(RegRoot root, const std::string& key) override {
        pugi::xml_document doc;
        // An empty key names the root, so it exists whenever the hive loads.
        return loadHive(path(root), doc) == Load::Ok && findKey(doc, key, false);
    }

    std::vector<std::string> valueNames(RegRoot root, const std::string& key) override {
        std::vector<std::string> names;
        pugi::xml_document doc;
        if (loadHive(path(root), doc) != Load::Ok)
            return names;
        if (pugi::xml_node k = findKey(doc, key, false))
            for (auto v : k.children(kValueTag))
                names.emplace_back(v.attribute("name").value());
        return names;
    }

private:
    // An empty stored path is resolved again at each call. The result can still be empty when
    // there is no default place; reads then find nothing and modify refuses.
    std::string path(RegRoot root) const {
        const std::string& p = root == RegRoot::CurrentUser ? user_ : machine_;
        return p.empty() ? defaultHivePath(root) : p;
    }

    // The caller supplies the document because the node returned points into it.
    pugi::xml_node findValue(RegRoot root, pugi::xml_document& doc, const std::string& key,
                             const std::string& name) const {
        if (loadHive(path(root), doc) != Load::Ok)
            return {};
        pugi::xml_node k = findKey(doc, key, false);
        return k ? child(k, kValueTag, name) : pugi::xml_node();
    }

    // Overwriting a value keeps its position and the spelling of its name; only type and text
    // change.
    static void setValue(pugi::xml_node key, const std::string& name, const char* type,
                         const std::string& text) {
        pugi::xml_node v = child(key, kValueTag, name);
        if (!v) {
            // Values go before subkeys so that a key reads top-down.
            pugi::xml_node firstKey = key.child(kKeyTag);
            v = firstKey ? key.insert_child_before(kValueTag, firstKey)
                         : key.append_child(kValueTag);
            v.append_attribute("name") = name.c_str();
            v.append_attribute("type");
        }
        // Set for old values too, so a number written over a text is from then on seen by
        // getNumber and no longer by getString.
        v.attribute("type") = type;
        v.text() = text.c_str();
    }

    // Read-modify-write under the hive's lock. `change` answers whether it changed anything;
    // nothing is written when it did not.
    template <class Change>
    bool modify(RegRoot root, Change change) const {
        const std::string file = path(root);
        if (file.empty())
            return false;
        // The user's hive is private; the machine's is read by every user.
        const mode_t mode = root == RegRoot::CurrentUser ? 0600 : 0644;
        std::error_code ec;
        // A failure to make the folder is not checked here; it shows as the lock file failing to
        // open.
        const fs::path parent = fs::path(file).parent_path();
        if (!parent.empty())
            fs::create_directories(parent, ec);

        // The lock sits on a separate file because each save replaces the hive by rename, and a
        // lock on the hive would stay with the replaced file. Each call opens the lock file
        // itself, so flock also keeps threads of one process apart.
        Fd lock(::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode));
        if (lock.get() < 0)
            return false;
        // A signal can interrupt the wait; only other errors give up.
        while (flock(lock.get(), LOCK_EX) != 0)
            if (errno != EINTR)
                return false;
        removeStaleTemporaries(file);

        pugi::xml_document doc;
        mode_t fileMode = mode;
        struct stat st {};
        // Read before a corrupt hive is renamed away, so the new file keeps the permission bits of
        // the one it replaces.
        if (::stat(file.c_str(), &st) == 0)
            fileMode = st.st_mode & 07777;
        // Loaded only once the lock is held; a document read earlier could miss another process's
        // change, and saving it would undo that change.
        switch (loadHive(file, doc)) {
            case Load::Ok:
            case Load::Missing:
                break;
            case Load::Unreadable:
                return false;
            case Load::Corrupt:
                // Keep the damaged file for inspection and start an empty hive.
                if (::rename(file.c_str(), (file + ".corrupt").c_str()) != 0)
                    return false;
                // Drops whatever the failed parse left, so the change starts from nothing. A
                // delete then finds nothing and answers false, with the damaged file already moved
                // aside.
                doc.reset();
                break;
        }
        if (!change(doc))
            return false;
        return replaceHive(file, doc, fileMode);
    }

    std::string user_;
    std::string machine_;
};

// Null means that the file-backed registry is in use.
std::atomic<Registry*> g_replacement{nullptr};

}  // namespace

// A slash is added after the config folder but not after the install root, so that join counts on
// installRoot() ending in one.
std::string defaultHivePath(RegRoot root) {
    if (root == RegRoot::CurrentUser) {
        const std::string config = configDir();
        return config.empty() ? std::string() : config + "/faxdesk/registry.xml";
    }
    const std::string install = installRoot();
    return install.empty() ? std::string() : install + "etc/registry.xml";
}

std::unique_ptr<Registry> makeFileRegistry(const std::string& currentUserFile,
                                           const std::string& localMachineFile) {
    return std::make_unique<FileRegistry>(currentUserFile, localMachineFile);
}

Registry& registry() {
    // Loaded once, so the pointer tested is the pointer returned even if another thread replaces
    // it meanwhile.
    if (Registry* r = g_replacement.load())
        return *r;
    // Built on the first call that needs it; C++ makes this initialisation happen once even with
    // several threads.
    static FileRegistry fileRegistry{std::string(), std::string()};
    return fileRegistry;
}

void setRegistry(Registry* replacement) {
    g_replacement.store(replacement);
}

}  // namespace fax::platform
