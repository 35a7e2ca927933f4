/*
 * Asks the user for a folder and a name for a printed job, and returns the answer as a plain
 * struct. The constructor only builds the controls; OnInitDialog must follow it and fills them
 * before the dialog is shown. OnOK copies the controls into the members, and choice() reads those
 * members once exec() has returned. run() performs these steps in order and needs a live
 * QApplication.
 */
#include "print/jobnotify/faxsplconvertdlg.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTreeView>
#include <QUiLoader>
#include <QVBoxLayout>

#include <memory>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/resourcechain.h"

namespace {

constexpr unsigned kFormId = 245;
constexpr unsigned kIconId = 2115;
const char* const kGenPdf = "GenPDF";

// Gives null when the resource is empty or the loader cannot build it, and the constructor then
// makes its own controls. Otherwise the form belongs to `parent`, which deletes it.
QWidget* loadForm(QWidget* parent) {
    const std::string form = fax::platform::loadResource("DIALOG", kFormId);
    QByteArray bytes(form.data(), static_cast<qsizetype>(form.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QUiLoader loader;
    return form.empty() ? nullptr : loader.load(&buffer, parent);
}

}  // namespace

const char* const CFaxSplConvertDlg::kProfileKey = "Software\\FaxDesk\\FaxJobNotify\\SplConvert";

CFaxSplConvertDlg::CFaxSplConvertDlg(QWidget* parent) : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget* form = loadForm(this)) {
        // A form whose root is a dialog would open as a window of its own; plain widget flags keep
        // it inside this layout.
        form->setWindowFlags(Qt::Widget);
        layout->addWidget(form);
        setWindowTitle(form->windowTitle());
        // findChild gives null when either the name or the widget type differs, so each pointer
        // may still be null until the loops below have run.
        m_folderEdit = form->findChild<QLineEdit*>("c5226");
        m_nameEdit = form->findChild<QLineEdit*>("c5227");
        m_tree = form->findChild<QTreeView*>("c5394");
        m_openBox = form->findChild<QCheckBox*>("c5159");
        m_pdfBox = form->findChild<QCheckBox*>("c5141");
        // Goes through OnOK and not straight to accept(), so that a bad folder or an empty name
        // can keep the dialog open.
        if (auto* ok = form->findChild<QPushButton*>("c1"))
            connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
        if (auto* cancel = form->findChild<QPushButton*>("c2"))
            connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    // A form without its controls still gives a usable dialog.
    for (QLineEdit** edit : {&m_folderEdit, &m_nameEdit})
        if (!*edit)
            layout->addWidget(*edit = new QLineEdit(this));
    if (!m_tree)
        layout->addWidget(m_tree = new QTreeView(this));
    for (QCheckBox** box : {&m_openBox, &m_pdfBox})
        if (!*box)
            layout->addWidget(*box = new QCheckBox(this));
    const std::string icon = fax::platform::loadResource("IMAGE", kIconId);
    QPixmap pixmap;
    if (pixmap.loadFromData(reinterpret_cast<const uchar*>(icon.data()),
                            static_cast<uint>(icon.size()), "PNG"))
        setWindowIcon(QIcon(pixmap));
}

bool CFaxSplConvertDlg::OnInitDialog() {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The folder tree: folders only; selecting one puts its path into the folder field.
    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_model->setRootPath("/");
    m_tree->setModel(m_model);
    // Column 0 holds the folder's name; the details beside it are hidden.
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->setHeaderHidden(true);
    // Must come after setModel, which gives the tree a new selection model; a connection made
    // earlier would watch the old one.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    m_folderEdit->setText(m_model->filePath(current));
            });
    std::string start = fax::platform::documentsDir();
    if (start.empty() || !QDir(QString::fromStdString(start)).exists())
        start = fax::platform::homeDir();
    const QModelIndex first = m_model->index(QString::fromStdString(start));
    m_tree->expand(first);
    m_tree->setCurrentIndex(first);
    // The model reads folders as they are shown: bring the start folder into view once, when
    // its parent has been read.
    const QString parent = QFileInfo(QString::fromStdString(start)).absolutePath();
    // The handler must disconnect itself, but its handle exists only after connect() returns. The
    // shared pointer lets the lambda's copy see the handle assigned later.
    auto scrolled = std::make_shared<QMetaObject::Connection>();
    *scrolled = connect(m_model, &QFileSystemModel::directoryLoaded, this,
                        [this, first, parent, scrolled](const QString& loaded) {
                            if (loaded != parent)
                                return;
                            m_tree->scrollTo(first, QAbstractItemView::PositionAtTop);
                            disconnect(*scrolled);
                        });
    // Sets the field even when the model gave no valid index for the start folder and the
    // selection handler therefore wrote nothing.
    m_folderEdit->setText(QString::fromStdString(start));

    const auto genPdf = fax::platform::registry().getString(fax::platform::RegRoot::CurrentUser,
                                                            kProfileKey, kGenPdf);
    // Only the exact text "1" ticks the box; a missing value or other text leaves it clear.
    m_makePdf = genPdf && *genPdf == "1";
    m_pdfBox->setChecked(m_makePdf);
    m_nameEdit->setText(QDateTime::currentDateTime().toString("yyyyMMddHHmmss"));
    return true;
}

void CFaxSplConvertDlg::OnOK() {
    m_folder = m_folderEdit->text();
    m_name = m_nameEdit->text();
    // A refused OK has already overwritten m_folder and m_name, which does no harm because the
    // next OK copies both again.
    if (m_folder.isEmpty() || m_name.isEmpty() || !QDir(m_folder + "/").exists())
        return;
    m_openAfterSaving = m_openBox->isChecked();
    m_makePdf = m_pdfBox->isChecked();
    // Stored only on an accepted save, so cancelling leaves the remembered choice as it was.
    fax::platform::registry().setString(fax::platform::RegRoot::CurrentUser, kProfileKey, kGenPdf,
                                        m_makePdf ? "1" : "0");
    accept();
}

// Look at `ok` first: after a cancel the other fields still hold the remembered PDF choice and
// whatever a refused OK copied.
SaveJobChoice CFaxSplConvertDlg::choice() const {
    SaveJobChoice c;
    c.ok = result() == QDialog::Accepted;
    c.folder = m_folder.toStdString();
    c.name = m_name.toStdString();
    c.openAfterSaving = m_openAfterSaving;
    c.makePdf = m_makePdf;
    return c;
}

SaveJobChoice CFaxSplConvertDlg::run() {
    CFaxSplConvertDlg dialog;
    dialog.OnInitDialog();
    dialog.exec();
    return dialog.choice();
}
