// Build-time tool: turns resources/strings.tsv into the C++ table compiled into OrvexRes,
// resources/stringnames.tsv into the header of named string ids, and resources/commandids.tsv into
// the header of named command, pane, toolbar and menu ids.
// Line format: id <TAB> origin <TAB> text, where origin is "given" (the system's own text, kept
// as it stands) or "authored"; "\n", "\t", "\r" and "\\" in the text are escapes; "#" starts a
// comment line.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {
std::string unescape(const std::string& s, bool& ok) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) {
            ok = false;
            break;
        }
        switch (s[i]) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                ok = false;
        }
    }
    return out;
}

std::string cLiteral(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '?') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

bool parseId(const std::string& digits, unsigned& id) {
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(digits);
    id = static_cast<unsigned>(value);
    return value > 0 && value < 0x10000;
}

bool isName(const std::string& name) {
    if (name.empty() || name[0] < 'A' || name[0] > 'Z')
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Parses strings.tsv into table; false (after saying where) on a malformed or duplicate line.
bool readTable(const char* path, std::map<unsigned, std::string>& table) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << path << ": cannot open\n";
        return false;
    }
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        if (line.empty() || line[0] == '#')
            continue;
        auto t1 = line.find('\t');
        auto t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        unsigned id = 0;
        bool ok = t2 != std::string::npos && parseId(line.substr(0, t1), id);
        std::string origin = ok ? line.substr(t1 + 1, t2 - t1 - 1) : "";
        ok = ok && (origin == "given" || origin == "authored");
        std::string text = ok ? unescape(line.substr(t2 + 1), ok) : "";
        if (!ok || !table.emplace(id, text).second) {
            std::cerr << path << ":" << lineNo << ": malformed or duplicate entry\n";
            return false;
        }
    }
    return true;
}

bool writeFile(const char* path, const std::string& text) {
    std::ofstream file(path, std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}

int writeTable(const std::map<unsigned, std::string>& table, const char* out) {
    std::ostringstream text;
    text << "// Generated from strings.tsv; do not edit.\n#define ORVEXRES_STRINGS \\\n";
    for (const auto& [id, s] : table)
        text << "    {" << id << "u, " << cLiteral(s) << "}, \\\n";
    text << "\n";
    return writeFile(out, text.str()) ? 0 : 1;
}

// names.tsv: id <TAB> NAME, ids ascending; every id must be in the table, every name once.
int writeNames(const std::map<unsigned, std::string>& table, const char* namesPath,
               const char* out) {
    std::ifstream in(namesPath);
    if (!in) {
        std::cerr << namesPath << ": cannot open\n";
        return 1;
    }
    std::ostringstream text;
    text << "#pragma once\n// Generated from resources/stringnames.tsv; do not edit.\n\n"
            "namespace fax::strid {\n\n";
    std::set<std::string> names;
    unsigned previous = 0;
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        if (line.empty() || line[0] == '#')
            continue;
        auto tab = line.find('\t');
        unsigned id = 0;
        const std::string name = tab == std::string::npos ? "" : line.substr(tab + 1);
        const char* fault = nullptr;
        if (tab == std::string::npos || !parseId(line.substr(0, tab), id) || !isName(name))
            fault = "malformed entry (id<TAB>UPPER_CASE_NAME)";
        else if (id <= previous)
            fault = "ids must ascend, each once";
        else if (!names.insert(name).second)
            fault = "name given twice";
        else if (!table.count(id))
            fault = "id is not in strings.tsv";
        if (fault) {
            std::cerr << namesPath << ":" << lineNo << ": " << fault << "\n";
            return 1;
        }
        previous = id;
        text << "inline constexpr unsigned " << name << " = " << id << "u;\n";
    }
    text << "\n}  // namespace fax::strid\n";
    return writeFile(out, text.str()) ? 0 : 1;
}
// commandids.tsv: kind <TAB> id <TAB> NAME; within a kind the ids ascend, each once, and a
// name is given once. Each kind becomes a namespace of the header.
int writeCommandIds(const char* idsPath, const char* out) {
    static const std::map<std::string, std::string> kinds = {
        {"command", "cmdid"}, {"pane", "paneid"}, {"toolbar", "toolbarid"}, {"menu", "menuid"}};
    std::ifstream in(idsPath);
    if (!in) {
        std::cerr << idsPath << ": cannot open\n";
        return 1;
    }
    std::map<std::string, std::ostringstream> bodies;
    std::map<std::string, unsigned> previous;
    std::map<std::string, std::set<std::string>> names;
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        if (line.empty() || line[0] == '#')
            continue;
        const auto t1 = line.find('\t');
        const auto t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        const std::string kind = line.substr(0, t1);
        const std::string name = t2 == std::string::npos ? "" : line.substr(t2 + 1);
        unsigned id = 0;
        const char* fault = nullptr;
        if (t2 == std::string::npos || !kinds.count(kind) ||
            !parseId(line.substr(t1 + 1, t2 - t1 - 1), id) || !isName(name))
            fault = "malformed entry (command|pane|toolbar|menu<TAB>id<TAB>UPPER_CASE_NAME)";
        else if (id <= previous[kind])
            fault = "ids of a kind must ascend, each once";
        else if (!names[kind].insert(name).second)
            fault = "name given twice in its kind";
        if (fault) {
            std::cerr << idsPath << ":" << lineNo << ": " << fault << "\n";
            return 1;
        }
        previous[kind] = id;
        bodies[kinds.at(kind)] << "inline constexpr unsigned " << name << " = " << id << "u;\n";
    }
    std::ostringstream text;
    text << "#pragma once\n// Generated from resources/commandids.tsv; do not edit.\n";
    for (const auto& [kind, space] : kinds)
        text << "\nnamespace fax::" << space << " {\n"
             << bodies[space].str() << "}  // namespace fax::" << space << "\n";
    return writeFile(out, text.str()) ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    // stringtable_gen strings.tsv out.inc | stringtable_gen --names strings.tsv names.tsv out.h
    // | stringtable_gen --ids commandids.tsv out.h
    if (argc == 4 && std::string(argv[1]) == "--ids")
        return writeCommandIds(argv[2], argv[3]);
    const bool names = argc == 5 && std::string(argv[1]) == "--names";
    if (argc != 3 && !names) {
        std::cerr << "usage: stringtable_gen strings.tsv out.inc\n"
                     "       stringtable_gen --names strings.tsv names.tsv out.h\n"
                     "       stringtable_gen --ids commandids.tsv out.h\n";
        return 2;
    }
    std::map<unsigned, std::string> table;
    if (!readTable(argv[names ? 2 : 1], table))
        return 1;
    return names ? writeNames(table, argv[3], argv[4]) : writeTable(table, argv[2]);
}
