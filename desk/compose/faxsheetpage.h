#pragma once
// A property sheet of form pages: a page builds its form when the user first opens its tab, is
// told when it becomes active, may refuse to be left (its tab stays), and is applied by OK only
// when it was opened. Cancel and closing the window write nothing.

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "desk/framework/qtresources.h"

class IFaxFile;
class QDialogButtonBox;
class QPushButton;
class QTabWidget;

class CSheetPage : public QWidget {
    Q_OBJECT
public:
    CSheetPage(unsigned formId, const QString& title, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    bool created() const { return m_form != nullptr; }
    // Builds the form and runs onInitDialog, once.
    void create();

    virtual void onInitDialog() {}
    virtual void onSetActive() {}
    // False keeps the page active.
    virtual bool onKillActive() { return true; }
    virtual void onOK() {}

    QWidget* form() const { return m_form; }
    template <class T>
    T* control(unsigned id) const {
        return resControl<T>(m_form, id);
    }

protected:
    // The framework's warning for a refused field.
    void refuse(const std::string& text);

private:
    unsigned m_formId;
    QString m_title;
    QWidget* m_form = nullptr;
};

class CFaxPropertySheet : public QDialog {
    Q_OBJECT
public:
    CFaxPropertySheet(const QString& caption, QWidget* parent);

    // Takes the page; the first page added opens when the sheet starts.
    void addPage(CSheetPage* page);
    // Opens the first page.
    void start();
    int activeIndex() const { return m_active; }
    CSheetPage* page(int index) const { return m_pages.at(static_cast<std::size_t>(index)); }
    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* okButton() const { return m_ok; }
    QDialogButtonBox* buttons() const { return m_buttons; }

    // OK: the active page must let go, then every opened page is applied in page order.
    void accept() override;

protected:
    // A sheet of one button: OK labelled "close" at the right, no Cancel.
    void closeOnly();

private:
    void onTabChanged(int index);
    // A page made later may need more room than the sheet has.
    void growToPages();

    QTabWidget* m_tabs;
    QDialogButtonBox* m_buttons;
    QPushButton* m_ok;
    std::vector<CSheetPage*> m_pages;
    int m_active = -1;
    bool m_turningBack = false;
};

// Runs one file action on the record beside the UI thread, which keeps handling events until it
// ends; busy is disabled meanwhile. False shows the action's error (ShowLastFaxError).
bool runRecordAction(IFaxFile* record, unsigned action, QWidget* busy);
