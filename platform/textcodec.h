#pragma once
// Conversion between the UTF-8 text used inside the system and the Chinese double-byte code
// pages used where bytes leave or enter (GBK, code page 936; Big5, code page 950).
//
// Invalid input never fails a conversion: a UTF-8 character the code page cannot hold, and each
// byte of a malformed UTF-8 sequence, become "?"; each byte that is not part of a valid code-page
// character becomes U+FFFD. Any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace fax::platform {

enum class CodePage { Gbk = 936, Big5 = 950 };

// Code page 950 when the locale (LC_ALL, LC_CTYPE, LANG) names Taiwan or Hong Kong, else 936.
CodePage systemCodePage();

std::string utf8ToCodePage(std::string_view utf8, CodePage page);
std::string codePageToUtf8(std::string_view bytes, CodePage page);

// The longest prefix of a GBK byte string of at most maxBytes bytes that does not end inside a
// double-byte character.
std::string_view cutGbk(std::string_view gbk, std::size_t maxBytes);

}  // namespace fax::platform
