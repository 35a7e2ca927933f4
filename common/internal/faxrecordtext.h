#pragma once
// Helpers shared by the record classes (hidden from FaxCore's users): list splitting and joining,
// the job-parameter line parser, status translations and the system code page of stored blocks.
// General text helpers are in platform/text.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

#pragma GCC visibility push(hidden)

namespace fax::records {

// Splits at every separator, each piece trimmed, empty pieces kept.
std::vector<std::string> splitList(const std::string& text, char separator);
// Joins with the separator, stopping before the item that would pass maxLength.
std::string joinList(const std::vector<std::string>& items, char separator, int maxLength);
// "key<sep>value" job-parameter line; false for a line without a key.
bool parseJobParam(const std::string& line, std::string& key, std::string& value);

void translateSendFaxReason(std::string& text);
void translateJobtype(std::string& text);
void translateRecvFaxState(std::string& text);

// Stored blocks keep their texts in the system code page (GBK).
std::string toSystemBytes(std::string_view utf8);
std::string fromSystemBytes(std::string_view bytes);
// Longest prefix of at most maxBytes GBK bytes that ends on a character boundary.
std::string_view cutSystemBytes(std::string_view bytes, std::size_t maxBytes);

// Reads a text file line by line with a line buffer of bufferSize bytes (empty lines are not
// delivered; longer lines come in parts). False when the file cannot be opened. Stops after
// maxLines + 1 lines, so that the caller sees a file longer than it takes.
bool readLines(const std::string& path, int bufferSize, std::vector<std::string>& lines,
               std::size_t maxLines = SIZE_MAX);

}  // namespace fax::records

namespace fax::records {

// Whole text of a file, each line followed by "\n"; false when it cannot be read.
bool readTextFile(const std::string& path, std::string& text);

// Calls visit(piece) for each piece of `text` between separators, as it stands, until visit
// answers false.
template <class Visit>
void forEachField(std::string_view text, char separator, Visit&& visit) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (!visit(text.substr(start, end == std::string_view::npos ? end : end - start)) ||
            end == std::string_view::npos)
            return;
        start = end + 1;
    }
}

// Width of a listing parser's line buffer: a longer listing line is cut, never written past.
inline constexpr std::size_t kListLineMax = 1023;

// Fills the members in `order` from the TAB-separated fields of `text`, each trimmed; members
// past the last field keep their value.
template <class T, std::size_t N>
void readTabFields(std::string_view text, T& data, std::string T::*const (&order)[N]) {
    std::size_t next = 0;
    forEachField(text, '\t', [&](std::string_view field) {
        data.*order[next] = fax::text::trim(field);
        return ++next < N;
    });
}

}  // namespace fax::records

#pragma GCC visibility pop
