#pragma once
// The draft editor's record of its undo steps, for the undo button's list: what each step did,
// kept in line with the text document's undo stack. Plain C++; the view feeds it the document's
// signals.

#include <cstddef>
#include <vector>

class DraftUndoSteps {
public:
    enum class Kind { Typing, Deleting, Formatting, Pasting };
    // Where a change came from: keys and input methods, the clipboard or a drop, or a command of
    // the view (formats, cut, replace).
    enum class Source { Input, Paste, Command };
    static constexpr int kMaxLines = 6;

    // What a step did, from the change it made.
    static Kind classify(Source source, int removed, int added);
    // The string id of a step's line.
    static unsigned lineText(Kind kind);

    // The document took a new step; undoSteps is its undo count with the new one (a count of
    // commands: a step made in one block counts each of them).
    void added(int undoSteps);
    // A change of the text; names the step just added, if any.
    void changed(Source source, int removed, int added);
    // The document's stack now: undone steps wait for redo, a stack without redo drops them.
    void synced(int undoSteps, bool redoAvailable);
    void clear();

    // The steps that can be undone, newest first, at most kMaxLines.
    std::vector<Kind> lines() const;
    // The document's undo count after the lines down to (and with) this one are undone.
    int undoTarget(int line) const;
    int undoable() const { return static_cast<int>(m_done); }

private:
    struct Step {
        Kind kind;
        int undoSteps;  // the document's undo count with this step done
    };
    std::vector<Step> m_steps;  // oldest first; those from m_done on were undone
    std::size_t m_done = 0;
    bool m_naming = false;  // the newest step waits for its change
};
