#pragma once
// The two rows of the archive browser: the list above, the page panes below. The log takes the
// whole height (the page panes collapse, and stay so however the window is sized); a fax folder
// afterwards gets back the heights the rows had before. Plain class: the frame applies what it
// answers.

#include <optional>

struct LedgerRowSizes {
    int ideal[2] = {0, 0};    // current height of row 0 and row 1
    int minimum[2] = {0, 0};  // their minimum heights
};

class CLedgerRowLayout {
public:
    // The rows for a list of that folder type, given the rows as they are now; nothing when
    // they stay as they are.
    std::optional<LedgerRowSizes> layout(int folderType, const LedgerRowSizes& current);

private:
    std::optional<LedgerRowSizes> m_saved;  // the rows before the log took the height
};
