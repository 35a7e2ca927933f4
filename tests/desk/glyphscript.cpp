// A glyphread that answers as the environment says, for the page set's OCR tests:
// FAX_GLYPH_SCRIPT "TRYSTATUS:TRYTEXT|REGASTATUS:REGATEXT"; each call appends a line with its
// arguments to the file FAX_GLYPH_LOG. Built without glyph_read_trainA when
// GLYPH_MISSING_EXPORT is defined.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Splits the script at the first bar, then the chosen part at its first colon. With "1:AB|0:C:D",
// which 0 gives status 1 and text "AB", which 1 gives status 0 and text "C:D".
void answer(int which, char* text, int* status) {
    const char* script = std::getenv("FAX_GLYPH_SCRIPT");
    std::string s = script ? script : "0:";
    const std::size_t bar = s.find('|');
    // Without a bar the whole script belongs to the try call, and regA gets status 0 with an empty
    // text.
    std::string part =
        which == 0 ? s.substr(0, bar) : (bar == std::string::npos ? "0:" : s.substr(bar + 1));
    const std::size_t colon = part.find(':');
    *status = std::atoi(part.substr(0, colon).c_str());
    const std::string t = colon == std::string::npos ? "" : part.substr(colon + 1);
    // The caller's buffer must hold at least 255 bytes, as strncpy fills the unused rest of them
    // with zeros.
    std::strncpy(text, t.c_str(), 255);
}

// Opening and closing the file on each call puts every line on disk before the call returns.
void log(const std::string& line) {
    if (const char* path = std::getenv("FAX_GLYPH_LOG")) {
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
}

std::string box(const char* path, int l, int t, int r, int b, int page) {
    return std::string(path) + " " + std::to_string(l) + "," + std::to_string(t) + "," +
           std::to_string(r) + "," + std::to_string(b) + " " + std::to_string(page);
}

}  // namespace

extern "C" {

int glyph_read_try(const char* path, int l, int t, int r, int b, int page, char* text, int mode,
                   int* status) {
    // Logged before answer() runs, because text and status carry the caller's values in and are
    // then overwritten.
    log("try " + box(path, l, t, r, b, page) + " " + std::to_string(mode) + " status " +
        std::to_string(*status) + " text " + text);
    answer(0, text, status);
    // The call itself succeeds even when the script sets a nonzero status.
    return 0;
}

int glyph_read_regA(const char* path, int l, int t, int r, int b, int page, const char* tmpl,
                    char* text, int mode, int* status) {
    log("regA " + box(path, l, t, r, b, page) + " " + tmpl + " " + std::to_string(mode) + " text " +
        text);
    answer(1, text, status);
    return 0;
}

// This and the remaining exports fail with -1 and leave their output arguments untouched.
int glyph_read_reg(const char*, int, int, int, int, int, char*, int, int*) {
    return -1;
}
int glyph_read_train(const char*, const char*) {
    return -1;
}
int glyph_read_update(const char*) {
    return -1;
}
int save_template(const char*) {
    return -1;
}
int del_template(const char*) {
    return -1;
}
#ifndef GLYPH_MISSING_EXPORT
int glyph_read_trainA(const char*, const char*, const char*) {
    return -1;
}
#endif
}
