#pragma once
// The two floating tool windows of the main frame that the fax list borrows: the find bar
// (edit c5356 filters the list, button c5041 closes the bar) and the field chooser (list c5169
// of columns to drag into the list's header). Both start hidden and float; they never dock.
// The bar's controls pass their commands to the frame, which routes them to the active view.

#include <QDockWidget>

class CFrameWnd;

class CFindDialogBar : public QDockWidget {
    Q_OBJECT
public:
    explicit CFindDialogBar(CFrameWnd* parent);
    // Makes the bar from dialog form templateId with the bar id and the title of string
    // titleId; false when the form is missing.
    bool Create(unsigned templateId, unsigned barId, unsigned titleId);
    unsigned barId() const { return m_barId; }
    // The form inside the bar.
    QWidget* form() const { return widget(); }

private:
    CFrameWnd* m_frame;
    unsigned m_barId = 0;
};
