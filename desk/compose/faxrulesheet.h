#pragma once
// The fax rule wizard: the start page (add or change), the rule list, the name and type page and
// the condition and action pages of either rule type. Pages are chosen by their form id. The
// wizard changes the configuration only where the user acts at once (a new rule appended, a
// deletion, a name and type); the opener stores the conditions and actions after a finish.

#include <QWizard>
#include <QWizardPage>

#include <functional>
#include <map>

#include "desk/compose/rulewizardrules.h"

class IFaxFolder;
class IFaxRuleConfigVector;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class CRuleWizardValuePage;

// A page that reloads itself each time it becomes current (Back included).
class CRuleWizardPage : public QWizardPage {
    Q_OBJECT
public:
    virtual void activate() {}
    // Nothing is reset when the user goes back.
    void cleanupPage() override {}
};

class CFaxRuleSheet : public QWizard {
    Q_OBJECT
public:
    // The rule list is borrowed from the configuration; chooseFolder runs the document's folder
    // chooser for a folder type (null when cancelled or there is none).
    CFaxRuleSheet(IFaxRuleConfigVector* rules, std::function<IFaxFolder*(int)> chooseFolder,
                  QWidget* parent);

    fax::rulewizard::RuleWizardState& state() { return m_state; }
    IFaxRuleConfigVector* rules() const { return m_rules; }
    IFaxFolder* chooseFolder(int folderType) const;
    // What the condition and action pages hold.
    fax::rulewizard::RuleChoices choices() const;
    CRuleWizardValuePage* valuePage(int id) const;
    // A finish ends the run with the result 12325.
    void done(int result) override;

private:
    void onPageChanged(int id);

    IFaxRuleConfigVector* m_rules;
    std::function<IFaxFolder*(int)> m_chooseFolder;
    fax::rulewizard::RuleWizardState m_state;
};

// Page 212: add a rule or change the rules.
class CRuleWizard_ActionPage : public CRuleWizardPage {
    Q_OBJECT
public:
    explicit CRuleWizard_ActionPage(CFaxRuleSheet* sheet);
    void activate() override;
    bool validatePage() override;
    int nextId() const override;

private:
    CFaxRuleSheet* m_sheet;
    QRadioButton* m_add = nullptr;
    QRadioButton* m_change = nullptr;
};

// Page 205: the rules, with change and delete.
class CRuleWizard_ListPage : public CRuleWizardPage {
    Q_OBJECT
public:
    explicit CRuleWizard_ListPage(CFaxRuleSheet* sheet);
    void activate() override;
    int nextId() const override;
    bool isComplete() const override { return true; }

private:
    void fill();
    void updateButtons();
    IFaxRuleConfig* selectedRule() const;
    void onChange();
    void onDelete();

    CFaxRuleSheet* m_sheet;
    QListWidget* m_list = nullptr;
    QPushButton* m_changeButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    bool m_changing = false;
};

// Page 204: the rule's name and type.
class CRuleWizard_TypePage : public CRuleWizardPage {
    Q_OBJECT
public:
    explicit CRuleWizard_TypePage(CFaxRuleSheet* sheet);
    void activate() override;
    bool validatePage() override;
    int nextId() const override;

private:
    CFaxRuleSheet* m_sheet;
    QLineEdit* m_name = nullptr;
    QRadioButton* m_receive = nullptr;
    QRadioButton* m_send = nullptr;
};

// Runs the wizard over parent and stores what it made: the rule and the configuration file after
// a finish, the removal of an added rule after a cancel. True when it was finished.
bool runRuleWizard(QWidget* parent);
// Fills the rule wizard's entry of the window links.
void LinkRuleWizard();
