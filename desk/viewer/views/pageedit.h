#pragma once
// The page-range edit of the View bar: shows "current-count" and takes the number of the page
// to show when it loses the focus. Its rules live apart from the widget.

#include <QLineEdit>

#include <string>

class CTIFFDocument;

// Whether a key reaches the edit: the digits and the minus of the main keyboard, Backspace,
// Delete, Home, End, Left and Right (from the keypad too); the keypad's digits and minus do not.
bool pageEditTakesKey(int key, Qt::KeyboardModifiers modifiers);
// "index+1-count".
std::string pageRangeText(int index, int count);
// The page index a typed text asks for: the number before a "-" (or the leading number) when
// it names another page of the count; -1 when the text is refused.
int pageRangeChoice(const std::string& text, int shownIndex, int shownCount);

class CPageEdit : public QLineEdit {
public:
    explicit CPageEdit(QWidget* parent = nullptr);

    // The page document shown (borrowed, null for none): its current page and count.
    void setDocument(CTIFFDocument* document);
    // Nothing when both equal the values shown; read-only at one page or none.
    void showRange(int index, int count);
    int shownIndex() const { return m_index; }
    int shownCount() const { return m_count; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int m_index = 0;
    int m_count = 0;
    CTIFFDocument* m_document = nullptr;
};
