#pragma once
// The page chooser (form 173): a list of names with check boxes; OK hands back the ticked
// indexes in ascending order.

#include <string>
#include <vector>

class QWidget;

class CTIFFSavePageDialog {
public:
    explicit CTIFFSavePageDialog(QWidget* parent);

    // IDOK or IDCANCEL; checkedPages changes only on OK.
    int DoModal();

    // Filled by the caller first: the items, and the indexes ticked when it opens.
    std::vector<std::string> pageNames;
    std::vector<int> checkedPages;

private:
    QWidget* m_parent;
};
