/*
 * Row 1's height is folded into row 0 for the archive log and handed back from m_saved on a later
 * call for another folder type.
 */
#include "desk/viewer/fax/ledgerrows.h"

#include "ifaxfolder.h"

std::optional<LedgerRowSizes> CLedgerRowLayout::layout(int folderType,
                                                       const LedgerRowSizes& current) {
    if (folderType == IFaxFolder::TYPE_ARCHIVE_LOG) {
        // A repeated log call finds row 1 already at zero and must not overwrite the saved
        // heights.
        if (current.ideal[1] != 0)
            m_saved = current;
        LedgerRowSizes whole;
        whole.ideal[0] = current.ideal[0] + current.ideal[1];
        whole.minimum[0] = current.minimum[0] + current.minimum[1];
        return whole;
    }
    if (current.ideal[1] == 0 && m_saved)
        return m_saved;
    return std::nullopt;
}
