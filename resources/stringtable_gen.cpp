// Build-time tool: turns resources/strings.tsv into the C++ table compiled into OrvexRes.
// Line format: id <TAB> origin <TAB> text, where origin is "given" (the system's own text, kept
// as it stands) or "authored"; "\n", "\t", "\r" and "\\" in the text are escapes; "#" starts a
// comment line.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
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
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: stringtable_gen strings.tsv out.inc\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << argv[1] << ": cannot open\n";
        return 1;
    }
    std::map<unsigned, std::string> table;
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        if (line.empty() || line[0] == '#')
            continue;
        auto t1 = line.find('\t');
        auto t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        bool ok = t2 != std::string::npos;
        unsigned long id = 0;
        if (ok) {
            try {
                size_t used = 0;
                id = std::stoul(line.substr(0, t1), &used);
                ok = used == t1 && id > 0 && id < 0x10000;
            } catch (...) {
                ok = false;
            }
        }
        std::string origin = ok ? line.substr(t1 + 1, t2 - t1 - 1) : "";
        ok = ok && (origin == "given" || origin == "authored");
        std::string text = ok ? unescape(line.substr(t2 + 1), ok) : "";
        if (!ok || !table.emplace(static_cast<unsigned>(id), text).second) {
            std::cerr << argv[1] << ":" << lineNo << ": malformed or duplicate entry\n";
            return 1;
        }
    }
    std::ostringstream out;
    out << "// Generated from strings.tsv; do not edit.\n#define ORVEXRES_STRINGS \\\n";
    for (const auto& [id, text] : table)
        out << "    {" << id << "u, " << cLiteral(text) << "}, \\\n";
    out << "\n";
    std::ofstream file(argv[2], std::ios::trunc);
    file << out.str();
    return file ? 0 : 1;
}
