#include "desk/framework/qtresources.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QLayout>
#include <QLibraryInfo>
#include <QPixmap>
#include <QStandardPaths>
#include <QTranslator>
#include <QUiLoader>
#include <QVBoxLayout>
#include <QWidget>

#include <clocale>

#include "framework.h"
#include "platform/resourcechain.h"

namespace {

constexpr char kClientLanguage[] = "zh_CN";

QString resourceText(const char* kind, unsigned id) {
    return QString::fromStdString(fax::platform::loadResource(kind, id)).trimmed();
}

// Qt's catalogue names file kinds for the file dialog but not for the icon provider that the
// dialog's list asks: those take the dialog's words.
class FileKindTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        const QString text = QCoreApplication::translate("QFileDialog", source, disambiguation, n);
        return text == QLatin1String(source) ? QString() : text;
    }
    bool isEmpty() const override { return false; }
};

}  // namespace

ClientTimeLocale::ClientTimeLocale() {
    const QByteArray inForce = !qEnvironmentVariableIsEmpty("LC_ALL")    ? qgetenv("LC_ALL")
                               : !qEnvironmentVariableIsEmpty("LC_TIME") ? qgetenv("LC_TIME")
                                                                         : qgetenv("LANG");
    if (inForce.startsWith(QByteArray(kClientLanguage, 2)))
        return;
    for (Saved& saved : m_saved) {
        saved.had = qEnvironmentVariableIsSet(saved.name);
        saved.value = qgetenv(saved.name);
    }
    // LC_ALL would override the time locale: its value goes to every other category instead.
    const QByteArray all = qgetenv("LC_ALL");
    if (!all.isEmpty()) {
        for (const Saved& saved : m_saved)
            qputenv(saved.name, all);
    }
    qunsetenv("LC_ALL");
    qputenv("LC_TIME", QByteArray(kClientLanguage) + ".UTF-8");
    m_set = true;
}

ClientTimeLocale::~ClientTimeLocale() {
    if (!m_set)
        return;
    for (const Saved& saved : m_saved) {
        if (saved.had)
            qputenv(saved.name, saved.value);
        else
            qunsetenv(saved.name);
    }
    // The C library took the client's time locale with the user's others; only the time goes
    // back. Without the client's locale installed it took none of them, so it takes the user's.
    const char* time = std::setlocale(LC_TIME, nullptr);
    if (time != nullptr && QByteArray(time).startsWith(QByteArray(kClientLanguage, 2)))
        std::setlocale(LC_TIME, "");
    else
        std::setlocale(LC_ALL, "");
}

void setupIconTheme() {
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << "/usr/share/icons");
    QIcon::setThemeName("Tango");
    QIcon::setFallbackThemeName("Adwaita");
}

bool installQtTranslation() {
    // Once per application: the translator lives as long as the application object.
    if (qApp->findChild<QTranslator*>("qtbaseTranslation"))
        return true;
    auto* translator = new QTranslator(qApp);
    translator->setObjectName("qtbaseTranslation");
    if (!translator->load(QStringLiteral("qtbase_") + kClientLanguage,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(new FileKindTranslator(translator));
    return true;
}

QString resString(unsigned id) {
    return QString::fromStdString(fax::platform::loadString(id));
}

QPixmap resBitmap(unsigned id) {
    const std::string image = fax::platform::loadResource("IMAGE", id);
    QPixmap pixmap;
    if (!image.empty())
        pixmap.loadFromData(reinterpret_cast<const uchar*>(image.data()),
                            static_cast<uint>(image.size()), "PNG");
    return pixmap;
}

QIcon resIcon(unsigned id) {
    if (const QPixmap pixmap = resBitmap(id); !pixmap.isNull())
        return QIcon(pixmap);
    const QString name = resourceText("ICON", id);
    return name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
}

QStringList resImageList(unsigned listId) {
    QStringList names;
    for (const QString& line : resourceText("IMAGELIST", listId).split('\n')) {
        const QString name = line.trimmed();
        if (!name.isEmpty() && !name.startsWith('#'))
            names << name;
    }
    return names;
}

QIcon resImageListIcon(unsigned listId, int index) {
    const QStringList names = resImageList(listId);
    return index >= 0 && index < names.size() ? QIcon::fromTheme(names[index]) : QIcon();
}

QString resSoundFile(unsigned id) {
    const QString name = resourceText("SOUND", id);
    if (name.isEmpty())
        return {};
    for (const QString& dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        for (const char* ext : {".oga", ".ogg", ".wav"}) {
            const QString path = dir + "/sounds/freedesktop/stereo/" + name + ext;
            if (QFile::exists(path))
                return path;
        }
    return {};
}

QWidget* resDialogForm(unsigned id, QWidget* parent) {
    const std::string form = fax::platform::loadResource("DIALOG", id);
    if (form.empty())
        return nullptr;
    QByteArray bytes(form.data(), static_cast<qsizetype>(form.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The forms hold Qt's own widgets only. A loader loads every designer plugin below the
    // library paths as it is made (Qt Quick's libraries with one of them, tens of milliseconds
    // of a start), so it is made while there are none; plugins already found stay found.
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    QUiLoader loader;
    QCoreApplication::setLibraryPaths(libraryPaths);
    return loader.load(&buffer, parent);
}

QWidget* resPageForm(unsigned id, QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* form = resDialogForm(id, page);
    if (form)
        layout->addWidget(form);
    return form;
}

std::unique_ptr<QDialog> resDialog(unsigned id, QWidget* parent) {
    return std::unique_ptr<QDialog>(qobject_cast<QDialog*>(resDialogForm(id, parent)));
}

int runResDialog(unsigned id, QWidget* parent, std::unique_ptr<QDialog>& holder,
                 const std::function<bool()>& init, const std::function<void(bool)>& shown) {
    holder = resDialog(id, parent);
    if (!holder || !init())
        return IDCANCEL;
    shown(true);
    const int result = holder->exec();
    shown(false);
    return result == QDialog::Accepted ? IDOK : IDCANCEL;
}

void putInPlace(QWidget* control, QWidget* own) {
    own->setObjectName(control->objectName());
    if (QLayout* layout = control->parentWidget() ? control->parentWidget()->layout() : nullptr)
        delete layout->replaceWidget(control, own);
    delete control;
}
