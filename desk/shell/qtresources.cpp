/*
 * Turns what the resource chain returns for a kind and a number into Qt objects. Pictures and
 * dialog forms are decoded from the bytes themselves, while icon, image list and sound resources
 * hold names that are looked up in the desktop's themes. A failed lookup gives an empty or null
 * value, so callers test the result.
 */
#include "desk/shell/qtresources.h"

#include <QBuffer>
#include <QFile>
#include <QPixmap>
#include <QStandardPaths>
#include <QUiLoader>
#include <QWidget>

#include "platform/resourcechain.h"

namespace {
// Trimmed because a line end left in the text would become part of the theme or file name looked
// up.
QString resourceText(const char* kind, unsigned id) {
    return QString::fromStdString(fax::platform::loadResource(kind, id)).trimmed();
}
}  // namespace

void setupIconTheme() {
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << "/usr/share/icons");
    QIcon::setThemeName("Tango");
    QIcon::setFallbackThemeName("Adwaita");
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
    // Bytes that do not decode as PNG leave the pixmap null, just like a missing id, so resIcon
    // goes on to the theme name.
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
        // Skipped lines take no position: the lines "a", "#b", "c" put "c" at index 1.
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
    // The directory outranks the extension: a .wav in an earlier directory wins over an .oga in a
    // later one.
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
    // The buffer reads this array in place, so it has to outlive the load.
    QByteArray bytes(form.data(), static_cast<qsizetype>(form.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QUiLoader loader;
    return loader.load(&buffer, parent);
}
