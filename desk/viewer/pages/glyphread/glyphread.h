#pragma once
// glyphread: reads the digits inside a box of a fax page file. A shared library without Qt,
// loaded by the page viewer by its full path in the install root's lib/. All eight exports
// exist; the viewer calls glyph_read_try and glyph_read_regA. Each writes a zero-terminated
// text of at most 255 bytes into `text` (256 bytes) and its status into *status: 0 read,
// 1 the file cannot be read, 2 the box holds no pixel of the page (or, scaled for reading,
// more pixels than any page), 8 no OCR engine, 3 doubtful (a "?" marks a digit read with low
// confidence, or nothing was read). Any thread; calls share nothing.
//
// The template file ("origin.character" beside the programs) tunes the second reading: lines
// "name value", where "confidence N" is the lowest confidence (0 to 100) a digit is taken with
// (default 0) and any other name is a Tesseract variable.

#ifdef __cplusplus
extern "C" {
#endif

// path: the page file; box: page pixels, rows from the top, right and bottom outside; page:
// the page's index in the file (the first reading passes 0); mode: 1.
int glyph_read_try(const char* path, int left, int top, int right, int bottom, int page, char* text,
                   int mode, int* status);
int glyph_read_regA(const char* path, int left, int top, int right, int bottom, int page,
                    const char* templatePath, char* text, int mode, int* status);

// Template upkeep, not used by the viewer: each answers -1 (not supported).
int glyph_read_reg(const char* path, int left, int top, int right, int bottom, int page, char* text,
                   int mode, int* status);
int glyph_read_train(const char* path, const char* text);
int glyph_read_update(const char* templatePath);
int save_template(const char* templatePath);
int del_template(const char* templatePath);
int glyph_read_trainA(const char* path, const char* text, const char* templatePath);

#ifdef __cplusplus
}
#endif

// The types of the two entry points the viewer calls.
using GlyphReadTryFn = int (*)(const char*, int, int, int, int, int, char*, int, int*);
using GlyphReadRegAFn = int (*)(const char*, int, int, int, int, int, const char*, char*, int,
                                int*);
