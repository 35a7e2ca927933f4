/*
 * Turns the text form of menus and toolbars into entry lists, one line at a time. A shared line
 * reader skips blanks and comments, splits each line into tokens and hands them with their indent
 * to the parser's callback, which checks the form and builds the entry. The first bad line ends
 * the run with its number and reason. Results are collected in a local list and moved to the
 * caller only on success, so a failed parse leaves the caller's entries untouched.
 */
#include "desk/framework/menudata.h"

#include <cstdint>
#include <optional>
#include <sstream>

#include "platform/text.h"

namespace {

// Reads the tokens of one line: words, numbers and quoted texts.
bool tokenize(const std::string& line, std::vector<std::string>& tokens, std::string& error) {
    tokens.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        // A carriage return counts as a blank, so files with CRLF line ends read the same. A tab
        // does not separate tokens.
        if (line[i] == ' ' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::string token;
        if (line[i] != '"') {
            while (i < line.size() && line[i] != ' ' && line[i] != '\r')
                token += line[i++];
            tokens.push_back(token);
            continue;
        }
        for (++i;; ++i) {
            if (i >= line.size()) {
                error = "text without its closing quote";
                return false;
            }
            if (line[i] == '"')
                break;
            // A backslash takes the next character as it is, except that t becomes a tab. This is
            // how a quote gets into a text without ending it.
            if (line[i] == '\\' && i + 1 < line.size()) {
                const char next = line[++i];
                token += next == 't' ? '\t' : next;
                continue;
            }
            token += line[i];
        }
        ++i;
        // The leading quote tells a text from a bare word, since a bare token cannot start with
        // one. An empty text becomes a lone quote and stays valid.
        tokens.push_back("\"" + token);  // marked as a text
    }
    return true;
}

// The id is left unchanged when the token is not accepted as a number.
bool readId(const std::string& token, unsigned& id) {
    const std::optional<std::uint64_t> value = fax::text::readDigits(token, 9);
    if (!value)
        return false;
    id = static_cast<unsigned>(*value);
    return true;
}

// Accepts only tokens that tokenize marked as texts and strips the mark, so ITEM 5 Open without
// quotes is refused.
bool readText(const std::string& token, std::string& text) {
    if (token.empty() || token[0] != '"')
        return false;
    text = token.substr(1);
    return true;
}

template <class Fn>
bool forEachLine(const std::string& data, std::string& error, Fn&& fn) {
    std::istringstream in(data);
    std::string line;
    // Skipped lines are counted too, so the number in an error matches the line in the resource.
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] == '#' || line[start] == '\r')
            continue;
        std::vector<std::string> tokens;
        std::string reason;
        // The line starts at a character that is neither blank nor a carriage return, so there is
        // at least one token and the callbacks may read t[0] unchecked.
        if (!tokenize(line.substr(start), tokens, reason) || !fn(start, tokens, reason)) {
            error =
                "line " + std::to_string(lineNo) + ": " + (reason.empty() ? "unreadable" : reason);
            return false;
        }
    }
    return true;
}

}  // namespace

bool parseMenu(const std::string& data, std::vector<MenuEntry>& entries, std::string& error) {
    std::vector<MenuEntry> top;
    // The open popups from the top: a line belongs to the popup whose depth its indent names.
    std::vector<std::vector<MenuEntry>*> open{&top};
    const bool ok =
        forEachLine(data, error, [&](std::size_t indent, const auto& t, std::string& reason) {
            // Two blanks make one level. With only the top list open, an indent of 2 gives depth 1
            // and is refused, because no popup precedes it.
            if (indent % 2 != 0 || indent / 2 >= open.size()) {
                reason = "indent does not match an open popup";
                return false;
            }
            // Closes the deeper popups. This must come before the push below: growing a list can
            // move its entries, and pointers to their children would then dangle.
            open.resize(indent / 2 + 1);
            MenuEntry e;
            if (t[0] == "SEPARATOR" && t.size() == 1) {
                e.kind = MenuEntry::SEPARATOR;
            } else if (t[0] == "POPUP" && t.size() == 2 && readText(t[1], e.text)) {
                e.kind = MenuEntry::POPUP;
            } else if (t[0] == "ITEM" && t.size() == 3 && readId(t[1], e.id) &&
                       readText(t[2], e.text)) {
                e.kind = MenuEntry::ITEM;
            } else {
                reason = "expected POPUP \"text\", ITEM id \"text\" or SEPARATOR";
                return false;
            }
            open.back()->push_back(std::move(e));
            // The pointer is taken from the stored entry, since e has been moved from. The next
            // line may be indented one level deeper, but a popup without children is accepted too.
            if (open.back()->back().kind == MenuEntry::POPUP)
                open.push_back(&open.back()->back().children);
            return true;
        });
    if (ok)
        entries = std::move(top);
    return ok;
}

// Toolbars are flat, so an indented entry is an error. SPLIT needs a fourth token, the id of its
// drop-down menu.
bool parseToolbar(const std::string& data, std::vector<ToolbarEntry>& entries, std::string& error) {
    std::vector<ToolbarEntry> out;
    const bool ok =
        forEachLine(data, error, [&](std::size_t indent, const auto& t, std::string& reason) {
            ToolbarEntry e;
            if (indent == 0 && t[0] == "SEPARATOR" && t.size() == 1) {
                e.kind = ToolbarEntry::SEPARATOR;
            } else if (indent == 0 && t[0] == "BUTTON" && t.size() == 3 && readId(t[1], e.id) &&
                       readText(t[2], e.text)) {
                e.kind = ToolbarEntry::BUTTON;
            } else if (indent == 0 && t[0] == "SPLIT" && t.size() == 4 && readId(t[1], e.id) &&
                       readText(t[2], e.text) && readId(t[3], e.menuId)) {
                e.kind = ToolbarEntry::SPLIT;
            } else {
                reason = "expected BUTTON id \"text\", SPLIT id \"text\" menu or SEPARATOR";
                return false;
            }
            out.push_back(std::move(e));
            return true;
        });
    if (ok)
        entries = std::move(out);
    return ok;
}
