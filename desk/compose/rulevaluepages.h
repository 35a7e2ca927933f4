#pragma once
// The condition and action pages of the rule wizard. Each shows a check list of its items and,
// beside it, one label per ticked item; the label of an item with a value is a link that runs
// the item's value picker and then shows the value.

#include <string>
#include <vector>

#include "desk/compose/faxrulesheet.h"

class QLabel;
class QListWidget;

class CRuleWizardValuePage : public CRuleWizardPage {
    Q_OBJECT
public:
    // How an item's label takes its value.
    enum Picker : int {
        PICK_NONE = -1,       // a plain text, no value
        PICK_LINK_ONLY = -2,  // a link that picks nothing
        PICK_TYPED = 0,       // the value pickers' kinds
        PICK_SERVER = 1,
        PICK_STORE_FOLDER = 2,
        PICK_OS_FOLDER = 3,
        PICK_PRINTER = 4,
        PICK_CALLER_LIST = 5,
    };
    struct Item {
        int kind;        // condition or action kind
        unsigned text;   // string id of the item
        unsigned label;  // control id of its label
        int picker;
    };

    CRuleWizardValuePage(CFaxRuleSheet* sheet, int id, std::vector<Item> items);
    void activate() override;
    bool validatePage() override;
    int nextId() const override;

    int itemCount() const { return static_cast<int>(m_items.size()); }
    int itemOf(int kind) const;
    bool shown(int item) const;
    const std::string& value(int item) const { return m_values[static_cast<std::size_t>(item)]; }
    bool flag(int item) const { return m_flags[static_cast<std::size_t>(item)]; }
    QListWidget* checkList() const { return m_list; }
    QLabel* label(int item) const { return m_labels[static_cast<std::size_t>(item)]; }
    // The label's text as shown, without the link's markup.
    QString labelText(int item) const;
    // Runs the item's picker over the sheet (what a click on its link does).
    void pick(int item);

private:
    void loadStored();
    void showValue(int item, const std::string& value);
    void onItemChanged();
    void setLabelText(int item);

    CFaxRuleSheet* m_sheet;
    int m_id;
    std::vector<Item> m_items;
    std::vector<std::string> m_values;
    std::vector<char> m_flags;  // the flags of items without a value, set at the finish
    QListWidget* m_list = nullptr;
    std::vector<QLabel*> m_labels;
    std::vector<QString> m_texts;  // the labels' texts without markup
    bool m_filling = false;
};

// Page 202: the receiving account.
class CRuleWizard_RECV_1Page : public CRuleWizardValuePage {
    Q_OBJECT
public:
    explicit CRuleWizard_RECV_1Page(CFaxRuleSheet* sheet);
};

// Page 203: what happens to a received fax.
class CRuleWizard_RECV_2Page : public CRuleWizardValuePage {
    Q_OBJECT
public:
    explicit CRuleWizard_RECV_2Page(CFaxRuleSheet* sheet);
};

// Page 199: the fax number's prefix.
class CRuleWizard_Send_1Page : public CRuleWizardValuePage {
    Q_OBJECT
public:
    explicit CRuleWizard_Send_1Page(CFaxRuleSheet* sheet);
};

// Page 201: the send server.
class CRuleWizard_Send_2Page : public CRuleWizardValuePage {
    Q_OBJECT
public:
    explicit CRuleWizard_Send_2Page(CFaxRuleSheet* sheet);
};
