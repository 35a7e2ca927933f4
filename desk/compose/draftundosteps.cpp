/*
 * Mirrors the document's undo stack as a list of named steps. A new step is recorded first and
 * named by the first text change after it, so added() must come before changed(); synced() then
 * moves the boundary between done and undone steps. The undo counts in the list rise strictly,
 * which synced() relies on.
 */
#include "desk/compose/draftundosteps.h"

#include "resources/stringids.h"

// A command that removes 5 characters and adds 5 is Formatting; one that removes 5 and adds none
// is Deleting.
DraftUndoSteps::Kind DraftUndoSteps::classify(Source source, int removed, int added) {
    if (source == Source::Paste)
        return Kind::Pasting;
    // A format command rewrites its range in place.
    if (source == Source::Command && removed == added)
        return Kind::Formatting;
    if (added > 0)
        return Kind::Typing;
    return removed > 0 ? Kind::Deleting : Kind::Formatting;
}

unsigned DraftUndoSteps::lineText(Kind kind) {
    switch (kind) {
        case Kind::Typing:
            return fax::strid::UNDO_STEP_TYPING;
        case Kind::Deleting:
            return fax::strid::UNDO_STEP_DELETING;
        case Kind::Formatting:
            return fax::strid::UNDO_STEP_FORMATTING;
        case Kind::Pasting:
            return fax::strid::UNDO_STEP_PASTING;
    }
    return fax::strid::UNDO_STEP_TYPING;
}

void DraftUndoSteps::added(int undoSteps) {
    // What could have been redone is gone.
    while (!m_steps.empty() && m_steps.back().undoSteps >= undoSteps)
        m_steps.pop_back();
    m_steps.push_back({Kind::Formatting, undoSteps});
    m_done = m_steps.size();
    m_naming = true;
}

void DraftUndoSteps::changed(Source source, int removed, int added) {
    if (!m_naming || m_steps.empty())
        return;
    m_steps.back().kind = classify(source, removed, added);
    m_naming = false;
}

void DraftUndoSteps::synced(int undoSteps, bool redoAvailable) {
    std::size_t done = 0;
    while (done < m_steps.size() && m_steps[done].undoSteps <= undoSteps)
        ++done;
    // An undo came before the awaited change, so a later change must not rename an older step.
    if (done < m_done)
        m_naming = false;
    m_done = done;
    if (!redoAvailable)
        m_steps.resize(m_done);
}

void DraftUndoSteps::clear() {
    m_steps.clear();
    m_done = 0;
    m_naming = false;
}

std::vector<DraftUndoSteps::Kind> DraftUndoSteps::lines() const {
    std::vector<Kind> shown;
    for (std::size_t i = m_done; i > 0 && shown.size() < kMaxLines; --i)
        shown.push_back(m_steps[i - 1].kind);
    return shown;
}

int DraftUndoSteps::undoTarget(int line) const {
    const int below = static_cast<int>(m_done) - (line + 2);
    return below >= 0 ? m_steps[static_cast<std::size_t>(below)].undoSteps : 0;
}
