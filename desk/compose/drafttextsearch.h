#pragma once
// Find and replace over the draft's text, in the edit control's manner: the search runs
// forwards from the caret and starts again at the top once.
#include <QString>
#include <QTextCursor>

class QTextDocument;

namespace draftsearch {

// The next match of what after from's selection, wrapping once to the start; null when none.
QTextCursor findNext(const QTextDocument& document, const QString& what, const QTextCursor& from);
// Replaces the selection when it is a match of what, then selects the next match. The returned
// cursor is that match (null when none is left).
QTextCursor replaceOne(QTextDocument& document, const QString& what, const QString& with,
                       QTextCursor selection);
// Replaces every match as one undo step; the count replaced.
int replaceAll(QTextDocument& document, const QString& what, const QString& with);

}  // namespace draftsearch
