/*
 * Implements the rule wizard's pages on which conditions and actions are ticked in a list and
 * given values through links. One class serves four pages, which differ only in their id and item
 * table. A row of the list, an item, its label, its text, its value and its flag all share one
 * index. Whether a label is hidden is the record of whether its item is chosen: activate builds
 * the ticks from the labels, and onItemChanged carries later ticks back to them. On leaving,
 * validatePage gathers the choices, passes those of the action pages through the shared finish
 * functions and keeps the results.
 */
#include "desk/compose/rulevaluepages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>

#include "desk/compose/faxruleseldlg.h"
#include "desk/framework/qtresources.h"
#include "framework.h"
#include "ifaxruleconfig.h"
#include "resources/stringids.h"

using namespace fax::rulewizard;

namespace {

using RuleAction = IFaxRuleActionConfig;
using Page = CRuleWizardValuePage;

// Depends on the order of the picker constants: those from PICK_TYPED upwards carry a value. A
// lower one other than PICK_NONE is still drawn as a link, but following it does nothing.
bool pickerHasValue(int picker) {
    return picker >= Page::PICK_TYPED;
}

bool pickerIsLink(int picker) {
    return picker != Page::PICK_NONE;
}

}  // namespace

// The sizes are taken from the member because the parameter has been moved from, so m_items must
// be declared before m_values and m_flags. Every label starts hidden, which means not chosen.
CRuleWizardValuePage::CRuleWizardValuePage(CFaxRuleSheet* sheet, int id, std::vector<Item> items)
    : m_sheet(sheet),
      m_id(id),
      m_items(std::move(items)),
      m_values(m_items.size()),
      m_flags(m_items.size(), 0) {
    QWidget* form = resPageForm(static_cast<unsigned>(id), this);
    m_list = resControl<QListWidget>(form, 5378);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        auto* label = resControl<QLabel>(form, m_items[i].label);
        if (!label)
            label = new QLabel(this);  // a form without it still works
        m_labels.push_back(label);
        m_texts.push_back(label->text());
        if (pickerIsLink(m_items[i].picker)) {
            label->setTextFormat(Qt::RichText);
            label->setOpenExternalLinks(false);
            label->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
            connect(label, &QLabel::linkActivated, this,
                    [this, item = static_cast<int>(i)] { pick(item); });
        }
        setLabelText(static_cast<int>(i));
        label->hide();
    }
    if (m_list)
        connect(m_list, &QListWidget::itemChanged, this, [this] { onItemChanged(); });
}

// Gives the first item of that kind, or -1 when the page has none; callers that use the result as
// an index must rule out -1.
int CRuleWizardValuePage::itemOf(int kind) const {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].kind == kind)
            return static_cast<int>(i);
    return -1;
}

bool CRuleWizardValuePage::shown(int item) const {
    // Asks isHidden and not isVisible, because isVisible is also false for a chosen label while
    // the page itself is off screen.
    return !label(item)->isHidden();
}

QString CRuleWizardValuePage::labelText(int item) const {
    return m_texts[static_cast<std::size_t>(item)];
}

// The text is escaped since link labels are rich text; an ampersand or angle bracket in a folder
// name would otherwise be taken as markup. The link target is the same for each label, as the
// connected lambda already knows its item.
void CRuleWizardValuePage::setLabelText(int item) {
    const QString& text = m_texts[static_cast<std::size_t>(item)];
    QLabel* l = label(item);
    if (pickerIsLink(m_items[static_cast<std::size_t>(item)].picker))
        l->setText("<a href=\"pick\">" + text.toHtmlEscaped() + "</a>");
    else
        l->setText(text);
}

// Marks the item as chosen by showing its label. Value and text are replaced only for pickers that
// carry a value; a flag item keeps the text from the form.
void CRuleWizardValuePage::showValue(int item, const std::string& value) {
    const Item& it = m_items[static_cast<std::size_t>(item)];
    if (pickerHasValue(it.picker)) {
        m_values[static_cast<std::size_t>(item)] = value;
        m_texts[static_cast<std::size_t>(item)] = QString::fromStdString(
            fax::rulewizard::labelText(resString(it.text).toStdString(), value));
        setLabelText(item);
    }
    label(item)->show();
}

void CRuleWizardValuePage::activate() {
    if (!m_list)
        return;
    // Adding entries and setting their check state emits itemChanged. Without this guard
    // onItemChanged would run on a half-built list, where rows it asks for do not exist yet, and
    // would hide labels that record earlier choices.
    m_filling = true;
    m_list->clear();
    for (const Item& it : m_items) {
        auto* entry = new QListWidgetItem(resString(it.text), m_list);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Unchecked);
    }
    // Must run before the ticks are set, because stored values show labels and the loop below
    // copies label visibility into the ticks.
    if (m_sheet->state().mode == MODE_CHANGE)
        loadStored();
    for (int i = 0; i < itemCount(); ++i)
        if (shown(i))
            m_list->item(i)->setCheckState(Qt::Checked);
    m_filling = false;
}

void CRuleWizardValuePage::loadStored() {
    IFaxRuleConfig* rule = m_sheet->state().rule;
    if (!rule)
        return;
    if (m_id == PAGE_RECV_CONDITION || m_id == PAGE_SEND_CONDITION) {
        const int kind = m_id == PAGE_RECV_CONDITION ? kConditionAccount : kConditionPrefix;
        IFaxRuleConditonConfigVector* conditions = rule->getConditions();
        for (int i = 0; conditions && i < conditions->count(); ++i) {
            IFaxRuleConditonConfig* condition = conditions->item(i);
            // The first condition of the page's kind wins, and it belongs to item 0, the only item
            // of a condition page.
            if (condition && condition->getType() == kind) {
                showValue(0, condition->getValue());
                break;
            }
        }
        return;
    }
    IFaxRuleActionConfigVector* actions = rule->getActions();
    for (int i = 0; actions && i < actions->count(); ++i) {
        IFaxRuleActionConfig* action = actions->item(i);
        // Actions this page has no item for are skipped. If a rule holds two actions of one kind
        // with values, the later one replaces the earlier, unlike the conditions above.
        const int item = action ? itemOf(action->getType()) : -1;
        if (item < 0)
            continue;
        const std::string value = action->getValue();
        // Flags show only when set; a stored "FALSE" stop leaves its item unticked.
        if (pickerHasValue(m_items[static_cast<std::size_t>(item)].picker) || value == kTrue)
            showValue(item, value);
    }
}

void CRuleWizardValuePage::onItemChanged() {
    if (m_filling)
        return;
    // Only visibility changes, so a value picked earlier survives unticking and is there again
    // when the item is ticked once more.
    for (int i = 0; i < itemCount(); ++i)
        label(i)->setVisible(m_list->item(i)->checkState() == Qt::Checked);
}

void CRuleWizardValuePage::pick(int item) {
    const Item& it = m_items[static_cast<std::size_t>(item)];
    if (!pickerHasValue(it.picker))
        return;
    auto chooser = [sheet = m_sheet](int type) { return sheet->chooseFolder(type); };
    // Over the sheet's window: a form loaded into the wizard itself would be taken for a page.
    std::string picked;
    // Only the caller list dialog is given the current value to start from. Cancelling either
    // dialog returns before anything is changed.
    if (it.picker == PICK_CALLER_LIST) {
        CFaxRuleSelMDlg dialog(it.picker, value(item), chooser, this);
        if (dialog.DoModal() != IDOK)
            return;
        picked = dialog.m_result;
    } else {
        CFaxRuleSelDlg dialog(it.picker, chooser, this);
        if (dialog.DoModal() != IDOK)
            return;
        picked = dialog.m_value;
    }
    m_values[static_cast<std::size_t>(item)] = picked;
    // The namespace must be spelled out, as the member labelText would otherwise hide the function
    // that puts the value into the text.
    m_texts[static_cast<std::size_t>(item)] = QString::fromStdString(
        fax::rulewizard::labelText(resString(it.text).toStdString(), picked));
    setLabelText(item);
}

bool CRuleWizardValuePage::validatePage() {
    auto shownKind = [this](int kind) {
        const int item = itemOf(kind);
        return item >= 0 && shown(item);
    };
    // The kind must be in the page's item table: itemOf would give -1 for another, and the cast
    // would turn that into an index far out of range. The tables of the two action pages therefore
    // have to list each kind used in their case below.
    auto valueOf = [this](int kind) -> std::string& {
        return m_values[static_cast<std::size_t>(itemOf(kind))];
    };
    auto setFlag = [this](int kind, bool on) {
        m_flags[static_cast<std::size_t>(itemOf(kind))] = on ? 1 : 0;
    };
    switch (m_id) {
        case PAGE_RECV_CONDITION:
            // A shown account is enough here, even with an empty value, whereas the send condition
            // also needs a prefix to have been entered.
            return shown(0);
        case PAGE_SEND_CONDITION:
            return shown(0) && !value(0).empty();
        case PAGE_RECV_ACTIONS: {
            ReceiveTicks ticks;
            ticks.moveFolder = shownKind(RuleAction::ACTION_MOVE_TO_FOLDER);
            ticks.printer = shownKind(RuleAction::ACTION_PRINT);
            ticks.onlyMine = shownKind(RuleAction::ACTION_RECV_DISTRIBUTED);
            ticks.osFolder = shownKind(RuleAction::ACTION_SAVE_TO_DISK);
            ticks.callerList = shownKind(RuleAction::ACTION_FOLDER_BY_CALLER);
            ticks.addressBook = shownKind(RuleAction::ACTION_CALLER_ADDRESS);
            ticks.stop = shownKind(RuleAction::ACTION_STOP_RULES);
            RuleChoices c;
            c.printer = valueOf(RuleAction::ACTION_PRINT);
            c.moveFolder = valueOf(RuleAction::ACTION_MOVE_TO_FOLDER);
            c.osFolder = valueOf(RuleAction::ACTION_SAVE_TO_DISK);
            c.callerList = valueOf(RuleAction::ACTION_FOLDER_BY_CALLER);
            const bool allowed = finishReceiveActions(ticks, c);
            // Values and flags are copied back before the result is returned, so they take over
            // what the call left in the choices even when it refuses the page.
            valueOf(RuleAction::ACTION_PRINT) = c.printer;
            valueOf(RuleAction::ACTION_MOVE_TO_FOLDER) = c.moveFolder;
            valueOf(RuleAction::ACTION_SAVE_TO_DISK) = c.osFolder;
            valueOf(RuleAction::ACTION_FOLDER_BY_CALLER) = c.callerList;
            setFlag(RuleAction::ACTION_RECV_DISTRIBUTED, c.onlyMine);
            setFlag(RuleAction::ACTION_CALLER_ADDRESS, c.addressBook);
            setFlag(RuleAction::ACTION_STOP_RULES, c.recvStop);
            return allowed;
        }
        case PAGE_SEND_ACTIONS: {
            RuleChoices c;
            c.sendServer = valueOf(RuleAction::ACTION_SEND_SERVER);
            const bool allowed = finishSendActions(shownKind(RuleAction::ACTION_SEND_SERVER),
                                                   shownKind(RuleAction::ACTION_STOP_RULES), c);
            valueOf(RuleAction::ACTION_SEND_SERVER) = c.sendServer;
            setFlag(RuleAction::ACTION_STOP_RULES, c.sendStop);
            return allowed;
        }
        default:
            return false;
    }
}

int CRuleWizardValuePage::nextId() const {
    switch (m_id) {
        case PAGE_RECV_CONDITION:
            return PAGE_RECV_ACTIONS;
        case PAGE_SEND_CONDITION:
            return PAGE_SEND_ACTIONS;
        // The action pages are the last of their branch; -1 tells the wizard that no page follows.
        default:
            return -1;
    }
}

// ---- the four pages

CRuleWizard_RECV_1Page::CRuleWizard_RECV_1Page(CFaxRuleSheet* sheet)
    : CRuleWizardValuePage(
          sheet, PAGE_RECV_CONDITION,
          {{kConditionAccount, fax::strid::RULE_RECEIVE_ACCOUNT, 5458, PICK_SERVER}}) {}

// The order of this table is the order of the rows in the list. Printing, for instance, is row 1,
// label 5457 and value 1.
CRuleWizard_RECV_2Page::CRuleWizard_RECV_2Page(CFaxRuleSheet* sheet)
    : CRuleWizardValuePage(
          sheet, PAGE_RECV_ACTIONS,
          {{RuleAction::ACTION_MOVE_TO_FOLDER, fax::strid::RULE_MOVE_TO_FOLDER, 5456,
            PICK_STORE_FOLDER},
           {RuleAction::ACTION_PRINT, fax::strid::RULE_PRINT_TO_PRINTER, 5457, PICK_PRINTER},
           {RuleAction::ACTION_RECV_DISTRIBUTED, fax::strid::RULE_ONLY_MINE, 5459, PICK_NONE},
           {RuleAction::ACTION_SAVE_TO_DISK, fax::strid::RULE_SAVE_TO_OS_FOLDER, 5665,
            PICK_OS_FOLDER},
           {RuleAction::ACTION_FOLDER_BY_CALLER, fax::strid::RULE_CALLER_TO_FOLDER, 5460,
            PICK_CALLER_LIST},
           {RuleAction::ACTION_CALLER_ADDRESS, fax::strid::RULE_CALLER_ADDRESS_BOOK, 5461,
            PICK_NONE},
           {RuleAction::ACTION_STOP_RULES, fax::strid::RULE_STOP_OTHER_RULES, 5464, PICK_NONE}}) {}

// The prefix has to stay item 0, since loadStored and validatePage address it by that index. Label
// 5461 belongs to this form and is unrelated to the one with that id among the receive actions.
CRuleWizard_Send_1Page::CRuleWizard_Send_1Page(CFaxRuleSheet* sheet)
    : CRuleWizardValuePage(sheet, PAGE_SEND_CONDITION,
                           {{kConditionPrefix, fax::strid::RULE_NUMBER_PREFIX, 5461, PICK_TYPED}}) {
}

// The stop item is drawn as a link here, while the receive page shows it as plain text; on both
// its tick ends up as a flag.
CRuleWizard_Send_2Page::CRuleWizard_Send_2Page(CFaxRuleSheet* sheet)
    : CRuleWizardValuePage(
          sheet, PAGE_SEND_ACTIONS,
          {{RuleAction::ACTION_SEND_SERVER, fax::strid::RULE_SET_SEND_SERVER, 5462, PICK_SERVER},
           {RuleAction::ACTION_STOP_RULES, fax::strid::RULE_STOP_OTHER_RULES, 5464,
            PICK_LINK_ONLY}}) {}
