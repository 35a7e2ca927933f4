/*
 * Runs the import wizard, whose two pages pass their state through the public fields of the sheet.
 * For Excel and text sources the book's importFile is called twice: the type page calls it with
 * cleared path and columns, and the mapping page calls it again with the columns replaced by the
 * chosen book fields. The WAB source needs no mapping and is imported by a single call when the
 * mapping page is finished. Both pages keep plain pointers to the sheet and the book, which must
 * outlive the wizard.
 */
#include "desk/addressbook/phonebookimport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QWizard>

#include "desk/addressbook/faxdialrows.h"
#include "desk/framework/messageboxx.h"
#include "desk/framework/qtresources.h"
#include "dial/faxdialfactory.h"
#include "framework.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace {

// Set only while DoModal runs its wizard, which lives on the stack there.
QPointer<QWizard> g_wizard;
constexpr unsigned kWatermarkBitmap = 2012;
constexpr unsigned kHeaderBitmap = 2004;

// These values are also the row numbers of the type list and the kind handed to importFile, so the
// three must change together.
enum { KIND_EXCEL = 0, KIND_TEXT = 1, KIND_WAB = 2 };

void say(unsigned id, QWidget* parent) {
    (void)parent;
    CMessageBoxX(fax::platform::loadString(id), nullptr, MB_OK, nullptr, 0).DoModal();
}

// The first title is taken as the name field by the mapping check, so its place in the string
// resource matters.
std::vector<std::string> bookFields() {
    return dialrows::splitAt(fax::platform::loadString(fax::strid::CONTACT_FIELD_TITLES), '|');
}

// Asks for the kind of source and, except for WAB, has the book open it before the wizard may go
// on.
class TypePage : public QWizardPage {
public:
    TypePage(CPhoneBookImportPropSheet* sheet, IFaxDialLogic* book) : m_sheet(sheet), m_book(book) {
        QWidget* form = resPageForm(181, this);
        m_list = resControl<QListWidget>(form, 5392);
        if (m_list) {
            m_list->addItem(QStringLiteral("1.Microsoft Excel"));
            m_list->addItem("2." + resString(fax::strid::BOOK_IMPORT_TEXT_TYPE));
            m_list->addItem("3." + resString(fax::strid::BOOK_IMPORT_WAB_TYPE));
            // The leading digits make the sorted order equal the kinds, whatever the translated
            // names are: "1." is row 0, KIND_EXCEL. The sort compares text, so a "10." would land
            // ahead of "2." and break the match.
            m_list->sortItems();
        }
    }
    bool validatePage() override {
        const int kind = m_list ? m_list->currentRow() : -1;
        // A list can have a current row that is not selected, so both are checked before the row
        // counts as a choice.
        if (kind < 0 || !m_list->currentItem()->isSelected()) {
            say(fax::strid::BOOK_IMPORT_CHOOSE_TYPE, this);
            return false;
        }
        // Cleared on each attempt, so going back and choosing another source does not carry over
        // the previous file or its columns.
        m_sheet->columns.clear();
        m_sheet->path.clear();
        // A failed or cancelled read keeps the user on this page; nothing is said from here. WAB
        // passes straight through because its import happens on the mapping page.
        if (kind != KIND_WAB &&
            (!m_book || !m_book->importFile(kind, m_sheet->path, m_sheet->columns)))
            return false;
        // Stored only once the source was accepted, as the mapping page decides by it what to show
        // and how to import.
        m_sheet->sourceKind = kind;
        return true;
    }

private:
    CPhoneBookImportPropSheet* m_sheet;
    IFaxDialLogic* m_book;
    QListWidget* m_list = nullptr;
};

// Shows one row per source column with the book field it goes to. The second cell of each row is
// the only record of the mapping until the page is validated.
class MapPage : public QWizardPage {
public:
    MapPage(CPhoneBookImportPropSheet* sheet, IFaxDialLogic* book) : m_sheet(sheet), m_book(book) {
        QWidget* form = resPageForm(182, this);
        m_list = resControl<QTreeWidget>(form, 5387);
        m_change = resControl<QPushButton>(form, 5039);
        if (m_list) {
            m_list->setHeaderLabels({resString(fax::strid::BOOK_IMPORT_SOURCE_FIELD),
                                     resString(fax::strid::BOOK_IMPORT_BOOK_FIELD)});
            m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
            m_list->setAllColumnsShowFocus(true);
            connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { changeMapping(); });
        }
        if (m_change)
            connect(m_change, &QPushButton::clicked, this, [this] { changeMapping(); });
        setFinalPage(true);
    }
    // QWizard calls this each time the page is entered with Next, so the list is built anew from
    // the sheet.
    void initializePage() override {
        if (!m_list)
            return;
        m_list->clear();
        // An earlier visit with the WAB source may have disabled both controls, so they are
        // switched on again first.
        m_list->setEnabled(true);
        m_change->setEnabled(true);
        if (m_sheet->sourceKind == KIND_WAB) {
            const QString mapped = resString(fax::strid::BOOK_IMPORT_WAB_MAPPED);
            // A single row with the same text in both cells stands in for a mapping that cannot be
            // changed.
            m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{mapped, mapped}));
            m_list->setEnabled(false);
            m_change->setEnabled(false);
        } else {
            const std::vector<std::string> preset =
                dialrows::presetMapping(m_sheet->columns, bookFields());
            for (std::size_t i = 0; i < m_sheet->columns.size(); ++i)
                m_list->addTopLevelItem(
                    new QTreeWidgetItem(QStringList{QString::fromStdString(m_sheet->columns[i]),
                                                    QString::fromStdString(preset[i])}));
        }
        // The page is not laid out yet: the source column takes its title and names' width.
        m_list->resizeColumnToContents(0);
    }
    // Called when the user goes back, so rows of the old source do not linger.
    void cleanupPage() override {
        if (m_list)
            m_list->clear();
    }
    bool validatePage() override {
        if (m_sheet->sourceKind == KIND_WAB) {
            m_sheet->path.clear();
            m_sheet->columns.clear();
            // A failure is reported, but the page still validates and the wizard closes; IDOK from
            // DoModal therefore means finished, not imported.
            if (!m_book || !m_book->importFile(KIND_WAB, m_sheet->path, m_sheet->columns))
                say(fax::strid::BOOK_IMPORT_FAILED, this);
            return true;
        }
        // Rows are read top to bottom, so mapping[i] belongs to source column i. Columns without a
        // field stay in as empty strings to keep the positions right.
        std::vector<std::string> mapping;
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            mapping.push_back(m_list->topLevelItem(i)->text(1).toStdString());
        const auto fields = bookFields();
        switch (dialrows::checkMapping(mapping, fields.front())) {
            case dialrows::MAPPING_EMPTY:
                say(fax::strid::BOOK_IMPORT_NO_MAPPING, this);
                return false;
            case dialrows::MAPPING_NO_NAME:
                say(fax::strid::BOOK_IMPORT_NO_NAME, this);
                return false;
            case dialrows::MAPPING_OK:
                break;
        }
        // From here the columns hold book fields instead of source headers. The checks come first
        // because a rejected mapping must leave the headers as they were.
        m_sheet->columns = mapping;
        if (!m_book || !m_book->importFile(m_sheet->sourceKind, m_sheet->path, m_sheet->columns))
            say(fax::strid::BOOK_IMPORT_FAILED, this);
        return true;
    }

private:
    // Reached by a double click or the button. Only the text of the row is changed, which is
    // enough because validatePage reads the mapping from the list.
    void changeMapping() {
        QTreeWidgetItem* row = m_list ? m_list->currentItem() : nullptr;
        if (!row || !row->isSelected())
            return;
        std::unique_ptr<QDialog> dialog = resDialog(123, this);
        if (!dialog)
            return;
        auto* combo = resControl<QComboBox>(dialog.get(), 5196);
        for (const std::string& f : bookFields())
            combo->addItem(QString::fromStdString(f));
        // Starts the choice at the field the row already has.
        combo->setCurrentText(row->text(1));
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttons");
        connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
        if (dialog->exec() == QDialog::Accepted)
            row->setText(1, combo->currentText());
    }

    CPhoneBookImportPropSheet* m_sheet;
    IFaxDialLogic* m_book;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_change = nullptr;
};

}  // namespace

// firstPage is accepted but has no effect; the wizard starts at the type page.
CPhoneBookImportPropSheet::CPhoneBookImportPropSheet(unsigned captionId, int bookKind,
                                                     QWidget* parent, int firstPage, int mode)
    : m_caption(captionId), m_bookKind(bookKind), m_parent(parent), m_mode(mode) {
    (void)firstPage;
}

CPhoneBookImportPropSheet::~CPhoneBookImportPropSheet() = default;

QWizard* CPhoneBookImportPropSheet::activeWizard() {
    return g_wizard;
}

// The wizard owns the pages it is given and is gone when this returns, while the choices stay in
// the sheet's public fields for the caller.
int CPhoneBookImportPropSheet::DoModal() {
    IFaxDialLogic* book =
        CFaxDialFactory::GetFaxDialLogic(nullptr, static_cast<unsigned>(m_bookKind), 0);
    QWizard wizard(m_parent);
    wizard.setWindowTitle(resString(m_caption));
    wizard.setWizardStyle(QWizard::ModernStyle);
    wizard.setOption(QWizard::NoCancelButtonOnLastPage, false);
    wizard.setPixmap(QWizard::LogoPixmap, resBitmap(kHeaderBitmap));
    wizard.setPixmap(QWizard::WatermarkPixmap, resBitmap(kWatermarkBitmap));
    wizard.addPage(new TypePage(this, book));
    // In the other mode the wizard ends after the type page, and no mapping is asked for.
    if (m_mode == 0)
        wizard.addPage(new MapPage(this, book));
    g_wizard = &wizard;
    const int result = wizard.exec();
    g_wizard = nullptr;
    return result == QDialog::Accepted ? IDOK : IDCANCEL;
}
