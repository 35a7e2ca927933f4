#pragma once
// The directory tree over a node tree: the administration window's left view and the picker's
// tree. Items carry their nodes; in check-box mode entries are checked instead of selected.

#include <QIcon>
#include <QList>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "desk/addressbook/users/usertreeparse.h"

class CUserTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    using CTreeUserParse = ::CTreeUserParse;
    using CTreeUserData = ::CTreeUserData;

    explicit CUserTreeCtrl(QWidget* parent = nullptr);

    // Rebuilds the whole tree over the parameter (borrowed); the selected entry survives when
    // idToSelect is -1. Emits no selection change: the caller reads node(currentItem()).
    void buildTree(IFaxUser::SELECT_PARAM* param, int ownDepartment, bool selectFirst,
                   int idToSelect);
    // Fills the parameter's chosen list from the checked or selected entries; true when it is
    // not empty.
    bool collectChosen();
    static CTreeUserData* node(const QTreeWidgetItem* item);
    QTreeWidgetItem* itemOf(const CTreeUserData* node) const;

    // Selects the first match of text (true), or leaves the selection when there is none.
    bool searchFirst(const std::string& text);
    // Selects the match after the shown one, the first again after the last.
    bool nextMatch();
    bool hasMatches() const { return !m_matches.empty(); }

private:
    // What a fill leaves to do once its items are in the view.
    struct Fill {
        const std::unordered_set<int>& preselected;  // ids checked in check-box mode
        std::vector<QTreeWidgetItem*> expanded;
        // In the order of the items: checked ones scrolled to, the selected one made current.
        std::vector<std::pair<QTreeWidgetItem*, bool>> steps;
        bool hasCurrent;
    };
    QList<QTreeWidgetItem*> makeItems(const CTreeUserData& node, Fill& fill);
    void showMatch();

    IFaxUser::SELECT_PARAM* m_param = nullptr;
    std::unique_ptr<CTreeUserParse> m_parse;
    int m_idToSelect = -1;
    QList<QIcon> m_images;  // the image list, loaded once
    std::vector<CTreeUserData*> m_matches;
    std::size_t m_shownMatch = 0;
};
