/*
 * Finds and replaces the draft's text without keeping state between calls; an empty search text
 * ends each function before the document is touched.
 */
#include "desk/compose/drafttextsearch.h"

#include <QTextDocument>

namespace draftsearch {

QTextCursor findNext(const QTextDocument& document, const QString& what, const QTextCursor& from) {
    if (what.isEmpty())
        return {};
    QTextCursor found = document.find(what, from.isNull() ? 0 : from.selectionEnd());
    // This second search covers the whole text, so a lone match that is already selected is found
    // again.
    if (found.isNull())
        found = document.find(what, 0);
    return found;
}

QTextCursor replaceOne(QTextDocument& document, const QString& what, const QString& with,
                       QTextCursor selection) {
    if (what.isEmpty())
        return {};
    if (!selection.isNull() && selection.hasSelection() &&
        selection.selectedText().compare(what, Qt::CaseInsensitive) == 0)
        selection.insertText(with);  // the caret stays after the new text
    return findNext(document, what, selection);
}

int replaceAll(QTextDocument& document, const QString& what, const QString& with) {
    if (what.isEmpty())
        return 0;
    int count = 0;
    QTextCursor edit(&document);
    edit.beginEditBlock();
    // There is no wrap here: replacing "a" with "aa" would otherwise keep finding its own output.
    for (QTextCursor found = document.find(what, 0); !found.isNull();
         found = document.find(what, found)) {
        found.insertText(with);  // the search goes on after the new text
        ++count;
    }
    edit.endEditBlock();
    return count;
}

}  // namespace draftsearch
