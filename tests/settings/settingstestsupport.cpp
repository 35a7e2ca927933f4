/*
 * Gives tests control over file permissions, a reader for XML files and empty directories. The
 * permission guard saves the thread's effective capabilities, clears the overriding ones and puts
 * the saved set back when destroyed, so it must be destroyed on the thread that created it. The
 * reader runs xmllint through the shell, which is why its arguments are quoted first.
 */
#include "settingstestsupport.h"

#include <cstdio>
#include <stdexcept>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fax::test {

namespace {
// A single quote cannot be escaped inside single quotes, so it closes the string, adds an escaped
// quote and reopens it: a'b becomes 'a'\''b'.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}
}  // namespace

namespace {
// Process id 0 means the calling thread, and version 3 of the interface needs two data elements of
// 32 bits per set.
bool capabilities(bool set, __user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

constexpr std::uint32_t kOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
}  // namespace

FilePermissionsApply::FilePermissionsApply() {
    __user_cap_data_struct data[2] = {};
    if (!capabilities(false, data))
        throw std::runtime_error("cannot read the capabilities");
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    // With none of these bits set there is nothing to drop, and m_changed stays false so the
    // destructor does nothing.
    if ((data[0].effective & kOverrides) == 0)
        return;
    data[0].effective &= ~kOverrides;
    if (!capabilities(true, data))
        throw std::runtime_error("cannot drop the file capabilities");
    m_changed = true;
}

FilePermissionsApply::~FilePermissionsApply() {
    __user_cap_data_struct data[2] = {};
    // Reading again keeps the current permitted and inheritable sets. The effective bits can
    // return because they were never removed from the permitted set.
    if (!m_changed || !capabilities(false, data))
        return;
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    capabilities(true, data);
}

std::string xpath(const std::filesystem::path& file, const std::string& expression) {
    const std::string cmd = "xmllint --xpath " + shellQuote(expression) + " " +
                            shellQuote(file.string()) + " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot start xmllint");
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::filesystem::path freshDir(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::current_path() / name;
    // Leftovers of an earlier run are deleted, so the name must not be one whose contents are
    // still needed.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace fax::test
