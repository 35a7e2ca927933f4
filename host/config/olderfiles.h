#pragma once
// Local copies of the settings files of appliances before server version 010401: read as lines,
// rewritten whole through the one safe save, and the checks that keep a value on its own line.

#include <functional>
#include <string>
#include <vector>

namespace fax::config::older {

struct FileLine {
    std::string raw;   // the bytes as they stand in the file
    std::string text;  // as text of the system (UTF-8)
};

// The non-empty lines of the file; a line ends at a carriage return or a line feed. Without
// utf8 the file is in the system code page. False when the file cannot be read (or is larger
// than any settings file).
bool readLines(const std::string& path, bool utf8, std::vector<FileLine>& lines);
// readLines for a local copy that a save rewrites: a copy that cannot be read fails with the
// file named in the last error (a rewrite would lose its lines).
bool readCopy(const std::string& path, bool utf8, std::vector<FileLine>& lines);
// The text as it goes into a file.
std::string toFile(const std::string& text, bool utf8);
// Replaces the file with the data; false with the reason in the last error.
[[nodiscard]] bool writeFile(const std::string& path, const std::string& data);
// Adds the lines, each followed by a line feed, at the end of the file (made when missing).
bool appendLines(const std::string& path, const std::vector<std::string>& lines, bool utf8);

// A value as it goes between double quotes: '"' and '\\' get a backslash, so that it reads
// back as it was.
std::string escapeQuoted(const std::string& value);
// `key` + separator + value; a quoted value in double quotes, escaped.
std::string keyLine(const std::string& key, char separator, const std::string& value, bool quoted);

// The lines of a key file (its raw bytes, each followed by a line feed) with the values of the
// rows it writes: a line of such a row whose value is not values[row] becomes replaced(row), and
// each such row without a line is appended as replaced(row). rowOf gives the row of a key, -1
// for a key of no row; lines `dropped` refuses are left out.
std::string mergeKeyLines(const std::vector<FileLine>& lines, char separator,
                          const std::string* values, int rowCount,
                          const std::function<bool(int row)>& written,
                          const std::function<int(const std::string& key)>& rowOf,
                          const std::function<std::string(int row)>& replaced,
                          const std::function<bool(const std::string& text)>& dropped = {});

// A value that goes into a line of a settings file: no line break, and no double quote where
// the file does not take one. False with the reason (and `what` as detail) in the last
// error.
bool checkValue(const std::string& value, bool quoteAllowed, const std::string& what);

}  // namespace fax::config::older
