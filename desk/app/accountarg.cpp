#include "desk/app/accountarg.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

struct FormReading {
    CommandLineAccount account;
    bool tooLong = false;
    // Where the password's value stands in the line; empty when there is none.
    std::size_t passwordBegin = 0;
    std::size_t passwordEnd = 0;
};

constexpr std::string_view kBlanks = " \t\r\n\v\f";

class FormReader {
public:
    FormReader(const std::string& line, std::size_t at) : m_line(line), m_at(at) {}

    bool literal(std::string_view text) {
        if (!m_ok || std::string_view(m_line).substr(m_at, text.size()) != text)
            return m_ok = false;
        m_at += text.size();
        return true;
    }
    // A field of at least one character up to a stop character or the end.
    bool field(std::string_view stops, std::string& out, bool* tooLong) {
        if (!m_ok)
            return false;
        const std::size_t end = std::min(m_line.find_first_of(stops, m_at), m_line.size());
        if (end == m_at)
            return m_ok = false;
        if (end - m_at > kMaxAccountField) {
            *tooLong = true;
            return m_ok = false;
        }
        out.assign(m_line, m_at, end - m_at);
        m_at = end;
        return true;
    }
    void skipBlanks() {
        if (m_ok)
            m_at = std::min(m_line.find_first_not_of(kBlanks, m_at), m_line.size());
    }
    std::size_t at() const { return m_at; }

private:
    const std::string& m_line;
    std::size_t m_at;
    bool m_ok = true;
};

std::optional<FormReading> readForm(const std::string& line) {
    const auto start = line.find("-username");
    if (start == std::string::npos || line.find("host=") == std::string::npos ||
        line.find("port=") == std::string::npos)
        return std::nullopt;
    const bool emptyPassword = line.find(";password=;", start) != std::string::npos;
    FormReading r;
    FormReader in(line, start);
    in.literal("-username=") && in.field(";", r.account.user, &r.tooLong);
    if (emptyPassword) {
        in.literal(";password=;host=");
    } else if (in.literal(";password=")) {
        r.passwordBegin = in.at();
        if (in.field(";", r.account.password, &r.tooLong))
            r.passwordEnd = in.at();
        in.literal(";host=");
    }
    in.field(";", r.account.host, &r.tooLong) && in.literal(";port=");
    in.skipBlanks();
    in.field(kBlanks, r.account.port, &r.tooLong);
    if (r.tooLong)
        return std::nullopt;
    if (r.passwordEnd == r.passwordBegin) {
        // Not read (the reading stopped before it, or it was too long): the value after the
        // form's "password=" still goes, up to its ";" or the next blank.
        const auto key = line.find("password=", start);
        if (key != std::string::npos) {
            r.passwordBegin = key + std::strlen("password=");
            r.passwordEnd = std::min(
                line.find_first_of(std::string(";") + std::string(kBlanks), r.passwordBegin),
                line.size());
        }
    }
    return r;
}

}  // namespace

std::optional<CommandLineAccount> parseCommandLineAccount(const std::string& commandLine) {
    auto reading = readForm(commandLine);
    if (!reading)
        return std::nullopt;
    return reading->account;
}

void scrubCommandLinePasswords(int argc, char** argv) {
    if (!argv)
        return;
    // The same line the main document reads: the arguments after the program, joined by
    // blanks; each argument's place in it.
    std::string line;
    std::vector<std::size_t> starts;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        starts.push_back(line.size());
        line += argv[i] ? argv[i] : "";
    }
    std::optional<FormReading> form;
    // A too-long field makes the form unreadable; its password is still taken out.
    const auto start = line.find("-username");
    if (start == std::string::npos)
        return;
    form = readForm(line);
    std::size_t begin = 0, end = 0;
    if (form) {
        begin = form->passwordBegin;
        end = form->passwordEnd;
    } else if (const auto key = line.find(";password=", start); key != std::string::npos) {
        begin = key + std::strlen(";password=");
        end = std::min(line.find(';', begin), line.size());
    }
    if (begin >= end)
        return;
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        if (!arg)
            continue;
        const std::size_t from = starts[static_cast<std::size_t>(i - 1)];
        const std::size_t length = std::strlen(arg);
        const std::size_t cutBegin = std::max(begin, from);
        const std::size_t cutEnd = std::min(end, from + length);
        if (cutBegin >= cutEnd)
            continue;
        // Shift the rest over the value and clear what is left at the end.
        char* value = arg + (cutBegin - from);
        const std::size_t cut = cutEnd - cutBegin;
        const std::size_t tail = length - (cutEnd - from);
        std::memmove(value, value + cut, tail + 1);
        std::memset(value + tail + 1, 0, cut - 1);
        value[tail] = '\0';
    }
}
