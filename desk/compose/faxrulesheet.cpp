/*
 * Runs the wizard that adds a rule or changes existing ones. The start page puts the mode into the
 * sheet's shared RuleWizardState, and for an added rule the rule as well; the list page sets the
 * rule to be changed, and the type page writes name and type to it. The type page's nextId then
 * picks the receive or the send branch, whose pages keep their input until choices() gathers it.
 * Each page change passes through onPageChanged, which calls the page's activate(). runRuleWizard
 * drives it all: it stores and saves after kFinishResult and otherwise calls cancelRule.
 */
#include "desk/compose/faxrulesheet.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "desk/compose/rulevaluepages.h"
#include "desk/framework/deskdocument.h"
#include "desk/framework/docview.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/windowlinks.h"
#include "desk/libraries/faxfactories.h"
#include "framework.h"
#include "iconfigfactory.h"
#include "resources/stringids.h"

using namespace fax::rulewizard;

namespace {

constexpr unsigned kRuleWatermark = 2012;
constexpr unsigned kRuleHeader = 2004;
constexpr QSize kRuleSheetSize(560, 400);

// The buttons each page offers.
QList<QWizard::WizardButton> rulePageButtons(int id) {
    using B = QWizard::WizardButton;
    // PAGE_TYPE offers no Back: the start page's validatePage calls newRule() on each pass in add
    // mode, so returning there would make a second rule. The list page has Finish but no Next,
    // because its own change button moves the wizard on.
    switch (id) {
        case PAGE_START:
        case PAGE_TYPE:
            return {QWizard::Stretch, B::NextButton, B::CancelButton};
        case PAGE_LIST:
        case PAGE_RECV_ACTIONS:
        case PAGE_SEND_ACTIONS:
            return {QWizard::Stretch, B::BackButton, B::FinishButton, B::CancelButton};
        default:
            return {QWizard::Stretch, B::BackButton, B::NextButton, B::CancelButton};
    }
}

// The folder chooser of the document in the main window over parent.
IFaxFolder* documentFolder(QWidget* parent, int folderType) {
    // Each step may come to nothing: no parent, a window that is no CFrameWnd, or an active
    // document that is no IDeskDocument. The result is then null, which callers see as a cancelled
    // choice.
    auto* frame = parent ? dynamic_cast<CFrameWnd*>(parent->window()) : nullptr;
    auto* document = frame ? dynamic_cast<IDeskDocument*>(frame->GetActiveDocument()) : nullptr;
    return document ? document->selectFolder(folderType) : nullptr;
}

}  // namespace

// ---- the sheet

CFaxRuleSheet::CFaxRuleSheet(IFaxRuleConfigVector* rules,
                             std::function<IFaxFolder*(int)> chooseFolder, QWidget* parent)
    : QWizard(parent), m_rules(rules), m_chooseFolder(std::move(chooseFolder)) {
    setWindowTitle(resString(fax::strid::SETUP_CAPTION));
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    if (const QPixmap header = resBitmap(kRuleHeader); !header.isNull())
        setPixmap(QWizard::LogoPixmap, header);
    const QPixmap watermark = resBitmap(kRuleWatermark);
    struct Page {
        int id;
        QWizardPage* page;
        unsigned title;
        unsigned subtitle;
    };
    const Page pages[] = {
        {PAGE_START, new CRuleWizard_ActionPage(this), 0, 0},
        {PAGE_LIST, new CRuleWizard_ListPage(this), 0, 0},
        {PAGE_TYPE, new CRuleWizard_TypePage(this), fax::strid::RULE_NAME_TYPE_TITLE,
         fax::strid::RULE_NAME_TYPE_SUBTITLE},
        {PAGE_RECV_CONDITION, new CRuleWizard_RECV_1Page(this), fax::strid::RECV_CONDITION_TITLE,
         fax::strid::RECV_CONDITION_SUBTITLE},
        {PAGE_RECV_ACTIONS, new CRuleWizard_RECV_2Page(this), fax::strid::RECV_ACTIONS_TITLE,
         fax::strid::RECV_ACTIONS_SUBTITLE},
        {PAGE_SEND_CONDITION, new CRuleWizard_Send_1Page(this), fax::strid::SEND_CONDITION_TITLE,
         fax::strid::SEND_CONDITION_SUBTITLE},
        {PAGE_SEND_ACTIONS, new CRuleWizard_Send_2Page(this), fax::strid::SEND_ACTIONS_TITLE,
         fax::strid::SEND_ACTIONS_SUBTITLE},
    };
    for (const Page& p : pages) {
        if (p.title) {
            p.page->setTitle(resString(p.title));
            p.page->setSubTitle(resString(p.subtitle));
        } else {
            // Set on the page because a pixmap set on the wizard, like the logo above, applies to
            // every page. Title 0 marks these pages, and they get no subtitle either.
            p.page->setPixmap(QWizard::WatermarkPixmap, watermark);  // exterior pages
        }
        setPage(p.id, p.page);
    }
    setStartId(PAGE_START);
    // Connected before the sheet is first shown, so the start page is activated too. QWizard's
    // initializePage would not serve here: by default it runs on the way forward only, not on
    // Back.
    connect(this, &QWizard::currentIdChanged, this, &CFaxRuleSheet::onPageChanged);
    // The larger width and the larger height win separately: a hint of 500 by 450 gives 560 by
    // 450.
    resize(sizeHint().expandedTo(kRuleSheetSize));
}

IFaxFolder* CFaxRuleSheet::chooseFolder(int folderType) const {
    return m_chooseFolder ? m_chooseFolder(folderType) : nullptr;
}

CRuleWizardValuePage* CFaxRuleSheet::valuePage(int id) const {
    return dynamic_cast<CRuleWizardValuePage*>(page(id));
}

// Reads both branches whatever the rule's type is. A page or item that is not there yields an
// empty string or false, so the result can be built after a run that never visited those pages.
RuleChoices CFaxRuleSheet::choices() const {
    RuleChoices c;
    auto text = [this](int page, int kind) {
        const CRuleWizardValuePage* p = valuePage(page);
        const int item = p ? p->itemOf(kind) : -1;
        return item < 0 ? std::string() : p->value(item);
    };
    auto flag = [this](int page, int kind) {
        const CRuleWizardValuePage* p = valuePage(page);
        const int item = p ? p->itemOf(kind) : -1;
        return item >= 0 && p->flag(item);
    };
    using Action = IFaxRuleActionConfig;
    c.account = text(PAGE_RECV_CONDITION, kConditionAccount);
    c.printer = text(PAGE_RECV_ACTIONS, Action::ACTION_PRINT);
    c.moveFolder = text(PAGE_RECV_ACTIONS, Action::ACTION_MOVE_TO_FOLDER);
    c.osFolder = text(PAGE_RECV_ACTIONS, Action::ACTION_SAVE_TO_DISK);
    c.callerList = text(PAGE_RECV_ACTIONS, Action::ACTION_FOLDER_BY_CALLER);
    c.onlyMine = flag(PAGE_RECV_ACTIONS, Action::ACTION_RECV_DISTRIBUTED);
    c.addressBook = flag(PAGE_RECV_ACTIONS, Action::ACTION_CALLER_ADDRESS);
    c.recvStop = flag(PAGE_RECV_ACTIONS, Action::ACTION_STOP_RULES);
    c.prefix = text(PAGE_SEND_CONDITION, kConditionPrefix);
    c.sendServer = text(PAGE_SEND_ACTIONS, Action::ACTION_SEND_SERVER);
    c.sendStop = flag(PAGE_SEND_ACTIONS, Action::ACTION_STOP_RULES);
    return c;
}

void CFaxRuleSheet::done(int result) {
    // Only Accepted is replaced; a cancel keeps its own code. As the dialog then ends with a
    // result other than Accepted, QDialog does not emit accepted(), and a caller must compare
    // exec() with kFinishResult.
    QWizard::done(result == QDialog::Accepted ? kFinishResult : result);
}

void CFaxRuleSheet::onPageChanged(int id) {
    setButtonLayout(rulePageButtons(id));
    if (auto* p = dynamic_cast<CRuleWizardPage*>(page(id)))
        p->activate();
}

// ---- page 212

CRuleWizard_ActionPage::CRuleWizard_ActionPage(CFaxRuleSheet* sheet) : m_sheet(sheet) {
    QWidget* form = resPageForm(PAGE_START, this);
    m_add = resControl<QRadioButton>(form, 5033);
    m_change = resControl<QRadioButton>(form, 5056);
}

void CRuleWizard_ActionPage::activate() {
    if (!m_add || !m_change)
        return;
    IFaxRuleConfigVector* rules = m_sheet->rules();
    const bool any = rules && rules->count() > 0;
    (any ? m_change : m_add)->setChecked(true);
    m_change->setEnabled(!visibleRules(rules).empty());
}

bool CRuleWizard_ActionPage::validatePage() {
    RuleWizardState& state = m_sheet->state();
    if (m_add && m_add->isChecked()) {
        // The rule is made on leaving the page, so merely showing the page creates nothing. If
        // none can be made, the user stays here and the mode is not touched.
        IConfigFactory* config = GetConfigFactory();
        state.rule = config ? config->newRule() : nullptr;
        if (!state.rule)
            return false;
        state.mode = MODE_ADD;
        return true;
    }
    if (m_change && m_change->isChecked()) {
        state.mode = MODE_CHANGE;
        return true;
    }
    return false;
}

int CRuleWizard_ActionPage::nextId() const {
    // Reads the radio button afresh at each call, since QWizard asks for the next page at other
    // times than on Next, and before validatePage has set a mode.
    return m_change && m_change->isChecked() ? PAGE_LIST : PAGE_TYPE;
}

// ---- page 205

CRuleWizard_ListPage::CRuleWizard_ListPage(CFaxRuleSheet* sheet) : m_sheet(sheet) {
    QWidget* form = resPageForm(PAGE_LIST, this);
    m_list = resControl<QListWidget>(form, 5388);
    m_changeButton = resControl<QPushButton>(form, 5044);
    m_deleteButton = resControl<QPushButton>(form, 5051);
    // Neither of these buttons gets a handler here, so both are hidden.
    for (unsigned hidden : {5066u, 5065u})
        if (auto* b = resControl<QPushButton>(form, hidden))
            b->hide();
    if (!m_list || !m_changeButton || !m_deleteButton)
        return;
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    connect(m_changeButton, &QPushButton::clicked, this, [this] { onChange(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { onDelete(); });
}

void CRuleWizard_ListPage::activate() {
    m_changing = false;
    fill();
}

void CRuleWizard_ListPage::fill() {
    if (!m_list)
        return;
    m_list->clear();
    for (IFaxRuleConfig* rule : visibleRules(m_sheet->rules())) {
        auto* entry = new QListWidgetItem(QString::fromStdString(rule->getName()), m_list);
        // The entry carries a borrowed pointer to the rule, which selectedRule() casts back. The
        // static_cast to void* must match the type read there.
        entry->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(rule)));
    }
    if (m_list->count() > 0)
        m_list->setCurrentRow(m_list->count() - 1);
    // Called directly because an empty list selects no row, and so the selection signal cannot be
    // relied on to set the buttons.
    updateButtons();
}

void CRuleWizard_ListPage::updateButtons() {
    // Deleted rules count: the buttons stay while the configuration holds any rule.
    IFaxRuleConfigVector* rules = m_sheet->rules();
    const bool any = rules && rules->count() > 0;
    m_changeButton->setEnabled(any);
    m_deleteButton->setEnabled(any);
}

IFaxRuleConfig* CRuleWizard_ListPage::selectedRule() const {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    return static_cast<IFaxRuleConfig*>(selected.first()->data(Qt::UserRole).value<void*>());
}

void CRuleWizard_ListPage::onChange() {
    IFaxRuleConfig* rule = selectedRule();
    // The list can be shown with no row selected while the buttons are still enabled, so the
    // selection is tested again here and in onDelete().
    if (!rule || m_sheet->state().mode != MODE_CHANGE)
        return;
    m_sheet->state().rule = rule;
    // nextId() returns PAGE_TYPE only while this flag is set, and next() asks for it before
    // returning. Clearing the flag afterwards makes the list a last page again; activate() clears
    // it too when the user returns.
    m_changing = true;
    m_sheet->next();
    m_changing = false;
}

void CRuleWizard_ListPage::onDelete() {
    IFaxRuleConfig* rule = selectedRule();
    if (!rule)
        return;
    // The rule stays in the configuration's list and only its type is changed. fill() then
    // rebuilds the entries from visibleRules() and selects the last one.
    rule->setType(TYPE_DELETED);
    fill();
}

int CRuleWizard_ListPage::nextId() const {
    // -1 tells QWizard that this is a last page, which is what enables Finish. The user can thus
    // end the run after deletions alone, without choosing a rule.
    return m_changing ? PAGE_TYPE : -1;
}

// ---- page 204

CRuleWizard_TypePage::CRuleWizard_TypePage(CFaxRuleSheet* sheet) : m_sheet(sheet) {
    QWidget* form = resPageForm(PAGE_TYPE, this);
    m_name = resControl<QLineEdit>(form, 5311);
    m_receive = resControl<QRadioButton>(form, 5442);
    m_send = resControl<QRadioButton>(form, 5443);
}

void CRuleWizard_TypePage::activate() {
    IFaxRuleConfig* rule = m_sheet->state().rule;
    if (!rule || !m_name || !m_receive || !m_send)
        return;
    m_name->setText(QString::fromStdString(rule->getName()));
    (rule->getType() != TYPE_RECEIVE ? m_send : m_receive)->setChecked(true);
}

bool CRuleWizard_TypePage::validatePage() {
    RuleWizardState& state = m_sheet->state();
    if (!state.rule || !m_name)
        return false;
    const std::string name = m_name->text().toStdString();
    // An empty name keeps the page open and leaves the rule as it was, since setName comes after
    // this test.
    if (name.empty())
        return false;
    state.rule->setName(name);
    int type;
    if (m_send->isChecked())
        type = TYPE_SEND;
    else if (m_receive->isChecked())
        type = TYPE_RECEIVE;
    else
        return false;
    // The type goes to the shared state as well as to the rule, so both must be set together.
    // Going Back and choosing the other type overwrites both on the next pass.
    state.ruleType = type;
    state.rule->setType(type);
    return true;
}

int CRuleWizard_TypePage::nextId() const {
    return m_send && m_send->isChecked() ? PAGE_SEND_CONDITION : PAGE_RECV_CONDITION;
}

// ---- the opener

bool runRuleWizard(QWidget* parent) {
    IConfigFactory* config = GetConfigFactory();
    if (!config)
        return false;
    // The sheet lives on the stack until the function ends, so its pages still hold their input
    // when choices() reads them after exec() has returned. The folder chooser gets the main
    // window's parent widget, not the sheet.
    CFaxRuleSheet sheet(
        config->getRules(), [parent](int type) { return documentFolder(parent, type); }, parent);
    const bool finished = sheet.exec() == kFinishResult;
    if (finished) {
        storeRule(sheet.state(), sheet.choices());
        // Deletions, a new name or type: a finish without new items would leave them in memory.
        config->save();
    } else
        cancelRule(config->getRules(), sheet.state());
    return finished;
}

void LinkRuleWizard() {
    // The link's callers get no result; the lambda drops the bool.
    faxWindowLinks().ruleWizard = [](QWidget* parent) { runRuleWizard(parent); };
}
