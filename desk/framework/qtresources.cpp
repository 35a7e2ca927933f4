#include "desk/framework/qtresources.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QLibraryInfo>
#include <QPixmap>
#include <QStandardPaths>
#include <QTranslator>
#include <QUiLoader>
#include <QWidget>

#include "framework.h"
#include "platform/resourcechain.h"

namespace {
QString resourceText(const char* kind, unsigned id) {
    return QString::fromStdString(fax::platform::loadResource(kind, id)).trimmed();
}
}  // namespace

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
    if (!translator->load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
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
    QUiLoader loader;
    return loader.load(&buffer, parent);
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
