#pragma once
// The rich text of a fax draft as RTF: a small model of paragraphs and runs, the writer of the
// subset the draft editor makes (fonts and sizes, bold, italic, underline, strike-out, colour,
// alignment, bullets, Chinese text as GBK "\'xx" or "\u") and a reader that takes that subset
// back and the text of any other writer's RTF. Plain C++ without Qt; any thread.
//
// RTF from other programs is outside data: the reader never reads past its input, bounds the
// nesting of groups and gives up on nothing (what it does not know is read for its text or
// skipped).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fax::rtf {

// Font charset of GBK faces (GB2312); 0 is ANSI.
inline constexpr int kGbkCharset = 134;
// Groups nested deeper than this are skipped whole, with their text.
inline constexpr int kMaxGroupDepth = 100;

struct CharFormat {
    std::string face;     // UTF-8; empty for the writer's default face
    int charset = 0;      // \fcharset of the face
    int halfPoints = 20;  // \fs: the height in half points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::optional<std::uint32_t> color;  // 0xRRGGBB; none: the automatic colour

    bool operator==(const CharFormat&) const = default;
};

struct Run {
    std::string text;  // UTF-8; "\t" for a tab, "\n" for a line break inside the paragraph
    CharFormat format;

    bool operator==(const Run&) const = default;
};

enum class Align { Left, Center, Right, Justify };

struct Paragraph {
    Align align = Align::Left;
    bool bullet = false;
    std::vector<Run> runs;

    bool operator==(const Paragraph&) const = default;
};

struct Document {
    // At least one paragraph once read; the writer takes an empty list as one empty paragraph.
    std::vector<Paragraph> paragraphs;

    bool operator==(const Document&) const = default;
    // The text of all paragraphs joined by "\n".
    std::string plainText() const;
};

// The document as RTF. "&" is always written escaped, so no text a user types can put the
// draft file's attachment marker into the RTF.
std::string write(const Document& document);

struct ReadResult {
    Document document;
    // Bytes of the input up to and including the closing brace of the outermost group (the
    // whole input when it never closes): what follows is not part of the text.
    std::size_t consumed = 0;
    // The input starts with "{\rtf".
    bool isRtf = false;
};

// Reads any bytes. Input that is not RTF gives its bytes as the text of paragraphs split at
// line breaks, read as GBK.
ReadResult read(std::string_view bytes);

}  // namespace fax::rtf
