/*
 * Turns address-book items into list rows and send destinations, and holds the rules of the import
 * mapping, without touching a widget. A category or title text is cut by splitAt; categoryParts
 * and buildColumns build on it for the filing of items and the headers of the lists.
 * CFaxDialRecord then lays out one row whose cells must stand in the order of the Column values,
 * because buildColumns points each column at a cell by its index. The items belong to the book and
 * are only pointed to here.
 */
#include "desk/addressbook/faxdialrows.h"

namespace dialrows {

// Empty pieces are kept, so positions stay meaningful: "a,,b" gives "a", "", "b", and "a," gives
// "a", "". The result has at least one piece, which lets callers take the front without a check.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? at : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

std::vector<std::string> categoryParts(const std::string& category,
                                       const std::string& uncategorised) {
    // With "Other" as the fallback, "Work,,Home" files under Work, Other and Home, and an empty
    // text under Other alone. Spaces are not trimmed, so "A, B" yields " B" as its second part.
    std::vector<std::string> parts = splitAt(category, ',');
    for (std::string& part : parts)
        if (part.empty())
            part = uncategorised;
    return parts;
}

void buildColumns(ReportLayout& layout, const std::string& titles, int companyWidth) {
    layout.clear();
    const std::vector<std::string> parts = splitAt(titles, '|');
    // The layout is already cleared here, so a title text with the wrong number of pieces leaves
    // no columns instead of shifted ones.
    if (parts.size() != COLUMN_COUNT)
        return;
    for (int i = 0; i < COLUMN_COUNT; ++i) {
        ReportColumn column;
        column.itemIndex = i;
        column.title = parts[static_cast<std::size_t>(i)];
        const bool iconColumn = i == COL_BLANK || i == COL_ICON;
        // Columns 0 and 1 are fixed at 18 and do not auto-size; column 5 takes companyWidth, and
        // the others start at 100.
        column.width = iconColumn ? 18 : i == COL_COMPANY ? companyWidth : 100;
        column.autoSize = !iconColumn;
        column.icon = i == COL_BLANK ? 0 : i == COL_ICON ? 1 : -1;
        layout.addColumn(column);
    }
}

}  // namespace dialrows

// The sort value is 1 for a contact and 0 for a group. isContact() reads that same value back, so
// changing the order of sorting also changes its answer.
CFaxDialRecordItemIcon::CFaxDialRecordItemIcon(bool contact)
    : CFaxRecordItemIcon(contact ? dialrows::ICON_CONTACT : dialrows::ICON_GROUP, contact ? 1 : 0,
                         std::string()) {}

// The cells are added in Column order, 0 to 8. A new cell needs a matching Column value and title
// at the same position.
CFaxDialRecord::CFaxDialRecord(IFaxDialLogic* book, IFaxDialData* item, std::string category)
    : m_item(item), m_category(std::move(category)) {
    const bool contact = item->getKind() == IFaxDialData::KIND_CONTACT;
    addItem(new CFaxRecordItemText(std::string()));
    addItem(new CFaxDialRecordItemIcon(contact));
    addItem(new CFaxRecordItemText(m_category));
    addItem(new CFaxRecordItemText(item->getName()));
    IFaxDialPersonalData* person = contact ? book->toContact(item) : nullptr;
    // These getters fill cells 4 to 8. A group has no person behind it, yet gets blank cells so
    // that its row is as long as a contact's.
    for (auto getter : {&IFaxDialPersonalData::getFax, &IFaxDialPersonalData::getCompany,
                        &IFaxDialPersonalData::getPhone, &IFaxDialPersonalData::getEmail,
                        &IFaxDialPersonalData::getAddress})
        addItem(new CFaxRecordItemText(person ? (person->*getter)() : std::string()));
}

// Asks the item itself each time, so the item must still be alive when a row is drawn with
// emphasis.
bool CFaxDialRecord::isGroup() const {
    return m_item->getKind() == IFaxDialData::KIND_GROUP;
}

namespace dialrows {

// Nothing is merged: a contact picked directly and also through a group comes out twice.
std::vector<BookRecipient> recipientsOf(IFaxDialLogic* book,
                                        const std::vector<IFaxDialData*>& items) {
    std::vector<BookRecipient> out;
    auto add = [&out](IFaxDialPersonalData* person) {
        if (!person)
            return;
        std::string number = person->getFax();
        if (number.empty())
            return;
        BookRecipient r;
        r.receiver = person->getName();
        // "5551234@12#3" becomes "5551234#12#3" and splits at the first mark into number "5551234"
        // and subaddress "12#3". Searching from index 1 means the number keeps at least one
        // character.
        if (number.find_first_of("#@", 1) != std::string::npos) {
            for (char& c : number)
                if (c == '@')
                    c = '#';
            const std::size_t hash = number.find('#', 1);
            r.subaddress = number.substr(hash + 1);
            number.resize(hash);
        }
        r.number = std::move(number);
        out.push_back(std::move(r));
    };
    for (IFaxDialData* item : items) {
        if (!item)
            continue;
        if (item->getKind() == IFaxDialData::KIND_GROUP) {
            if (IFaxDialGroupData* group = book->toGroup(item))
                for (IFaxDialPersonalData* member : group->getMembers())
                    add(member);
        } else if (item->getKind() == IFaxDialData::KIND_CONTACT) {
            add(book->toContact(item));
        }
    }
    return out;
}

// The result has one entry per source column, in the same order, because the mapping page pairs
// the two by index. With fields "Fax" and "Fax 2", the column "Fax" gets "Fax 2", since a later
// match replaces an earlier one.
std::vector<std::string> presetMapping(const std::vector<std::string>& sourceColumns,
                                       const std::vector<std::string>& bookFields) {
    std::vector<std::string> mapping;
    for (const std::string& column : sourceColumns) {
        std::string chosen;
        // A blank header names no field (every field would hold it).
        if (!column.empty())
            for (const std::string& field : bookFields)
                if (field.find(column) != std::string::npos)
                    chosen = field;
        mapping.push_back(chosen);
    }
    return mapping;
}

// An empty mapping is reported ahead of a missing name: {"", ""} gives MAPPING_EMPTY, and {"",
// "Phone"} with name field "Name" gives MAPPING_NO_NAME.
MappingProblem checkMapping(const std::vector<std::string>& mapping, const std::string& nameField) {
    bool any = false;
    bool name = false;
    for (const std::string& field : mapping) {
        if (field.empty())
            continue;
        any = true;
        if (nameField.find(field) != std::string::npos)
            name = true;
    }
    return !any ? MAPPING_EMPTY : !name ? MAPPING_NO_NAME : MAPPING_OK;
}

}  // namespace dialrows
