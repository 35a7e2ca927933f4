#pragma once
// The two-page import wizard: the source kind (form 181), then the mapping of the source's
// columns to the book's fields (form 182, one mapping changed with form 123). The book reads
// the file and stores the contacts (importFile).

#include <memory>
#include <string>
#include <vector>

class QWizard;
class QWidget;

class CPhoneBookImportPropSheet {
public:
    // mode 0 both pages, 1 only the type page.
    CPhoneBookImportPropSheet(unsigned captionId, int bookKind, QWidget* parent, int firstPage,
                              int mode);
    ~CPhoneBookImportPropSheet();
    // IDOK when finished, IDCANCEL otherwise.
    int DoModal();
    // The wizard while DoModal runs (for tests); null otherwise.
    static QWizard* activeWizard();

    int sourceKind = 0;
    std::string path;
    std::vector<std::string> columns;

private:
    unsigned m_caption;
    int m_bookKind;
    QWidget* m_parent;
    int m_mode;
};
