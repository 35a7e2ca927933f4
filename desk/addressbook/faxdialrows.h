#pragma once
// Rows of the address-book lists apart from any widget: an item is filed once under each part
// of its category text, the columns of the lists, the recipients a pick gives the send sheet,
// and the rules of the import mapping.

#include <string>
#include <vector>

#include "desk/framework/windowlinks.h"
#include "desk/lists/faxrecord.h"
#include "desk/lists/reportlayout.h"
#include "ifaxdiallogic.h"

namespace dialrows {

// Item indices of the list columns.
enum Column {
    COL_BLANK = 0,
    COL_ICON = 1,
    COL_CATEGORY = 2,
    COL_NAME = 3,
    COL_FAX = 4,
    COL_COMPANY = 5,
    COL_PHONE = 6,
    COL_EMAIL = 7,
    COL_ADDRESS = 8,
    COLUMN_COUNT = 9
};
// Images of list 2007.
inline constexpr unsigned kImageList = 2007;
inline constexpr int ICON_GROUP = 3;
inline constexpr int ICON_CONTACT = 4;

// The pieces of the text between the separators (one piece for a text without any).
std::vector<std::string> splitAt(const std::string& text, char separator);
// The parts a category text files an item under; an empty text or part is `uncategorised`.
std::vector<std::string> categoryParts(const std::string& category,
                                       const std::string& uncategorised);
// The nine columns from the "|" separated titles; none unless there are exactly nine.
// companyWidth is 100 in the window, 180 in the picker and the group page.
void buildColumns(ReportLayout& layout, const std::string& titles, int companyWidth = 100);

}  // namespace dialrows

// The icon cell: groups sort before contacts.
class CFaxDialRecordItemIcon : public CFaxRecordItemIcon {
public:
    explicit CFaxDialRecordItemIcon(bool contact);
    bool isContact() const { return getSortValue() != 0; }
};

// One row: an item (the book's) filed under one category.
class CFaxDialRecord : public CFaxRecord {
public:
    CFaxDialRecord(IFaxDialLogic* book, IFaxDialData* item, std::string category);
    IFaxDialData* getItem() const { return m_item; }
    const std::string& getCategory() const { return m_category; }
    bool isGroup() const;
    int emphasis() const override { return isGroup() ? 1 : 0; }

private:
    IFaxDialData* m_item;
    std::string m_category;
};

namespace dialrows {

// The destinations a pick of items gives: groups bring their members in order, contacts
// themselves; contacts without a fax number are left out. A "#" or "@" after the first character
// splits the number from the subaddress (every "@" read as "#").
std::vector<BookRecipient> recipientsOf(IFaxDialLogic* book,
                                        const std::vector<IFaxDialData*>& items);

// The import mapping: for each source column the last book field whose name holds the column's
// name; empty when none does.
std::vector<std::string> presetMapping(const std::vector<std::string>& sourceColumns,
                                       const std::vector<std::string>& bookFields);
enum MappingProblem { MAPPING_OK, MAPPING_EMPTY, MAPPING_NO_NAME };
// Whether a mapping may be imported: at least one field chosen, and one of them the name field.
MappingProblem checkMapping(const std::vector<std::string>& mapping, const std::string& nameField);

}  // namespace dialrows
