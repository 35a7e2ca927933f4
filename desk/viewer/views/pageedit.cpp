/*
 * Shows the current page and the page count as one text and turns what the user typed into a page
 * change when the focus leaves. Keys are filtered first, the text is parsed on focus loss, and the
 * result either goes to the document's page set or the old text is put back. The shown index and
 * count change through showRange alone, and parsing compares against them.
 */
#include "desk/viewer/views/pageedit.h"

#include <QKeyEvent>

#include <cstdio>

#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/views/tiffdocument.h"

bool pageEditTakesKey(int key, Qt::KeyboardModifiers modifiers) {
    // The keypad's digits and minus are refused; its cursor keys (Num Lock off) are not.
    const bool keypad = (modifiers & Qt::KeypadModifier) != 0;
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Minus)
        return !keypad;
    switch (key) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right:
            return true;
        default:
            return false;
    }
}

std::string pageRangeText(int index, int count) {
    return std::to_string(index + 1) + "-" + std::to_string(count);
}

int pageRangeChoice(const std::string& text, int shownIndex, int shownCount) {
    int n = 0;
    // With page 1 of 10 shown, "3-10" gives index 2, and "1-10" gives -1 because that page is
    // already shown. A text starting with a minus reads as a negative number and is refused.
    bool read = text.find('-') != std::string::npos && std::sscanf(text.c_str(), "%d-", &n) == 1;
    if (!read)
        read = std::sscanf(text.c_str(), "%d", &n) == 1;
    // Compared unsigned, so a negative number is refused with the rest.
    if (!read || n < 1 || static_cast<unsigned>(n) > static_cast<unsigned>(shownCount) ||
        n - 1 == shownIndex)
        return -1;
    return n - 1;
}

CPageEdit::CPageEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName("c32797");
    setText(QString::fromStdString(pageRangeText(0, 0)));
    setReadOnly(true);
    setMaximumWidth(fontMetrics().horizontalAdvance("0000-0000") + 12);
}

void CPageEdit::setDocument(CTIFFDocument* document) {
    m_document = document;
    CTIFFPageSet* pages = document ? document->getPageSet() : nullptr;
    if (pages)
        showRange(pages->getCurrentPage(), pages->getPageCount());
    else
        showRange(0, 0);
}

void CPageEdit::showRange(int index, int count) {
    // Leaving early when nothing changed also keeps a half-typed number from being overwritten by
    // a repeated update.
    if (index == m_index && count == m_count)
        return;
    m_index = index;
    m_count = count;
    setText(QString::fromStdString(pageRangeText(index, count)));
    setReadOnly(count <= 1);
}

void CPageEdit::keyPressEvent(QKeyEvent* event) {
    if (!pageEditTakesKey(event->key(), event->modifiers())) {
        // Accepted though unused, so that the refused key does not travel on to the parent widget.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CPageEdit::focusOutEvent(QFocusEvent* event) {
    // With a count of 0 each text gives -1, so the page set is not asked for a page. A refused
    // text is replaced by the range last shown.
    const int page = pageRangeChoice(text().toStdString(), m_index, m_count);
    if (page >= 0 && m_document)
        m_document->getPageSet()->setCurrentPage(nullptr, page);
    else
        setText(QString::fromStdString(pageRangeText(m_index, m_count)));
    QLineEdit::focusOutEvent(event);
}
