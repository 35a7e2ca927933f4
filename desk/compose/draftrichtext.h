#pragma once
// The draft editor's text document and the RTF model of its file: what the editor's commands make
// (faces and sizes, bold, italic, underline, strike-out, colour, alignment, bullets) maps both
// ways. UI thread.

#include <QTextCharFormat>

#include "desk/compose/draftrtf.h"

class QTextCursor;
class QTextDocument;

// The format of new drafts: face string 2230, 10 points, the automatic colour, nothing else.
QTextCharFormat draftDefaultCharFormat();

fax::rtf::Document draftToRtf(const QTextDocument& text);
// Replaces the whole text; the document's undo stack is emptied and its modified flag cleared.
void draftFromRtf(const fax::rtf::Document& model, QTextDocument& text);

// The point size the size box shows: that of every selected character, else of the caret's
// format; -1 when the selection mixes sizes.
double selectionPointSize(const QTextCursor& cursor);
