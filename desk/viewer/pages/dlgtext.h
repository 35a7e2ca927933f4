#pragma once
// The text dialog (158): the text, font, colours, background, opacity, surround and alignment
// of a text annotation, edited on a working copy. UI thread only.

#include "desk/viewer/pages/textpostil.h"

class QDialog;
class QWidget;

class CDlgText {
public:
    explicit CDlgText(QWidget* parent);
    // IDOK with the working copy updated (its text cut to CFaxTextPostil::kMaxText
    // characters), or IDCANCEL.
    int DoModal();
    // The dialog while a DoModal runs (tests), else null.
    static QDialog* active();

    CFaxTextPostil::TEXT_DATA m_data;

private:
    QWidget* m_parent;
};
