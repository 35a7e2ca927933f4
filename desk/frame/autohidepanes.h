#pragma once
// Panes switched to auto-hide: each stands as a button on a side bar; its button slides it out
// over the view, and it slides back when its button is pressed again or the focus leaves it.
// Pinned, it is docked again. Decisions only; the frame does the windows.

#include <vector>

class CAutoHidePanes {
public:
    // What the frame does after an event.
    struct Change {
        unsigned slideIn = 0;   // the pane shown before goes back to its button
        unsigned slideOut = 0;  // this pane is shown over the view
    };

    void autoHide(unsigned id);
    // Docked again; false when it was not auto-hidden.
    bool pin(unsigned id);
    bool isAutoHidden(unsigned id) const;
    // A closed pane shows no button; opened again, its button is back.
    void setOpen(unsigned id, bool open);
    bool buttonShown(unsigned id) const;
    // The pane slid out; 0 when none.
    unsigned shown() const { return m_shown; }

    Change buttonClicked(unsigned id);
    // The focus went to a widget outside the pane shown.
    Change focusLeft();

private:
    struct Pane {
        unsigned id;
        bool open;
    };
    const Pane* find(unsigned id) const;

    std::vector<Pane> m_panes;
    unsigned m_shown = 0;
};
