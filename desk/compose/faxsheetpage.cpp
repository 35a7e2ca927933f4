/*
 * Builds and runs tabbed sheets whose pages come to life only when opened. CFaxPropertySheet keeps
 * the active index beside the tab widget's own, so that a refused tab change can be turned back; a
 * page passes through create(), onSetActive(), onKillActive() and, on OK, onOK(). All pages are
 * added first, then start() opens the first. runRecordAction separately runs a file action on a
 * worker while a nested event loop keeps the window alive.
 */
#include "desk/compose/faxsheetpage.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "desk/framework/worktask.h"
#include "desk/libraries/faxfactories.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

CSheetPage::CSheetPage(unsigned formId, const QString& title, QWidget* parent)
    : QWidget(parent), m_formId(formId), m_title(title) {}

void CSheetPage::create() {
    if (m_form)
        return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_form = resDialogForm(m_formId, this);
    // A form that cannot be loaded is replaced by an empty widget, so created() still turns true
    // and create() does not run twice. Controls looked up in it must then be expected to be
    // missing.
    if (!m_form)
        m_form = new QWidget(this);
    layout->addWidget(m_form);
    // Shown now: a page opened in a visible sheet would otherwise show its form only later.
    m_form->show();
    onInitDialog();
}

void CSheetPage::refuse(const std::string& text) {
    QMessageBox::warning(this, window()->windowTitle(), QString::fromStdString(text));
}

CFaxPropertySheet::CFaxPropertySheet(const QString& caption, QWidget* parent)
    : QDialog(parent),
      m_tabs(new QTabWidget(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)),
      m_ok(m_buttons->button(QDialogButtonBox::Ok)) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CFaxPropertySheet::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CFaxPropertySheet::reject);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CFaxPropertySheet::onTabChanged);
}

void CFaxPropertySheet::growToPages() {
    // At least about the pages' 332 by 231 dialog units.
    layout()->activate();
    // Only ever grows: a sheet of 500 by 400 with a hint of 640 by 450 becomes 640 by 500.
    // Activating the layout first brings the hint up to date with the page just built.
    resize(size().expandedTo(sizeHint()).expandedTo(QSize(620, 500)));
}

void CFaxPropertySheet::closeOnly() {
    m_buttons->button(QDialogButtonBox::Cancel)->hide();
    // Only the label changes; the button still runs accept(), with its onKillActive() and onOK()
    // calls.
    m_ok->setText(resString(fax::strid::CLOSE_BUTTON));
}

void CFaxPropertySheet::addPage(CSheetPage* page) {
    m_pages.push_back(page);
    // The first addTab makes that tab current and would emit currentChanged, building the page
    // before start() is called.
    const QSignalBlocker quiet(m_tabs);
    m_tabs->addTab(page, page->title());
}

void CFaxPropertySheet::start() {
    if (m_pages.empty() || m_active >= 0)
        return;
    m_active = 0;
    const QSignalBlocker quiet(m_tabs);
    m_tabs->setCurrentIndex(0);
    m_pages.front()->create();
    m_pages.front()->onSetActive();
    growToPages();
}

void CFaxPropertySheet::onTabChanged(int index) {
    if (m_turningBack || index == m_active || index < 0)
        return;
    // The tab widget has already switched when this signal arrives, so a refusal has to switch it
    // back. That emits the signal again, and m_turningBack makes the nested call return at once.
    if (m_active >= 0 && !page(m_active)->onKillActive()) {
        m_turningBack = true;
        m_tabs->setCurrentIndex(m_active);
        m_turningBack = false;
        return;
    }
    m_active = index;
    page(index)->create();
    page(index)->onSetActive();
    growToPages();
}

void CFaxPropertySheet::accept() {
    if (m_active >= 0 && !page(m_active)->onKillActive())
        return;
    // Pages left earlier were asked by onKillActive() at that time, so only the active one is
    // asked above. Unopened pages have no form to read and are skipped.
    for (CSheetPage* p : m_pages)
        if (p->created())
            p->onOK();
    QDialog::accept();
}

bool runRecordAction(IFaxFile* record, unsigned action, QWidget* busy) {
    struct Outcome {
        bool ok = false;
        std::string error;
    };
    auto alive = std::make_shared<int>(0);
    Outcome outcome;
    bool ended = false;
    QEventLoop loop;
    CWorkTask task;
    if (busy)
        busy->setEnabled(false);
    // The completion lambda refers to locals of this function, so the function must not return
    // before it has run. The error text is fetched in the worker right after the failed call and
    // travels within Outcome.
    task.start(
        [record, action](std::stop_token) {
            Outcome out;
            out.ok = FaxFileHelper::handleFile(record, action, -1, "", nullptr) != 0;
            if (!out.ok)
                out.error = FaxErrorHelper::getErrorMessage();
            return out;
        },
        CWorkReceiver(alive),
        [&](Outcome result) {
            outcome = std::move(result);
            ended = true;
            loop.quit();
        });
    // A quit() sent before exec() would be lost and the loop would wait forever, hence the flag.
    if (!ended)
        loop.exec();
    if (busy)
        busy->setEnabled(true);
    if (!outcome.ok)
        ShowFaxError(outcome.error);
    return outcome.ok;
}
