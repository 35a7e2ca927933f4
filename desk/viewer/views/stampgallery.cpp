/*
 * Fills a menu from a folder on disk just before it shows, one level at a time: each subfolder
 * becomes another menu of this class, which reads its own folder when it opens in turn. A child's
 * stampPicked signal is connected to its parent's, so a listener on the outermost menu receives
 * picks from every depth.
 */
#include "desk/viewer/views/stampgallery.h"

#include <QAction>
#include <QDir>

#include <algorithm>

#include "resources/commandids.h"

namespace {

constexpr int kSuffixLength = 4;  // ".gif"

bool lessNoCase(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

}  // namespace

CControlBarStampManage::CControlBarStampManage(const std::string& folder, QWidget* parent)
    : QMenu(parent), m_folder(folder) {
    connect(this, &QMenu::aboutToShow, this, &CControlBarStampManage::rebuild);
}

void CControlBarStampManage::rebuild() {
    // actions() returns a copy of the list, so removing entries inside the loop is fine.
    // deleteLater() leaves the destruction to the event loop, as signals of these objects may
    // still be under way.
    for (QAction* action : actions()) {
        removeAction(action);
        // A submenu's action belongs to its menu, which goes with it.
        if (QMenu* sub = action->menu())
            sub->deleteLater();
        else
            action->deleteLater();
    }
    if (m_folder.empty())
        return;
    std::string folder = m_folder;
    if (folder.back() != '/')
        folder += '/';
    const QDir dir(QString::fromStdString(folder));
    if (!dir.exists() || !dir.isReadable())
        return;

    // Ties keep the name order.
    QStringList subfolders =
        dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    std::stable_sort(subfolders.begin(), subfolders.end(), lessNoCase);
    for (const QString& name : subfolders) {
        auto* sub = new CControlBarStampManage(folder + name.toStdString(), this);
        sub->setTitle(name);
        sub->menuAction()->setData(fax::cmdid::STAMP_FOLDER);
        connect(sub, &CControlBarStampManage::stampPicked, this,
                &CControlBarStampManage::stampPicked);
        addMenu(sub);
    }

    struct Stamp {
        QString title;
        QString path;
    };
    std::vector<Stamp> stamps;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        // The suffix is compared ignoring case: "Seal.GIF" passes and gets the title "Seal".
        if (name.size() < kSuffixLength ||
            name.right(kSuffixLength).compare(".gif", Qt::CaseInsensitive) != 0)
            continue;
        stamps.push_back({name.left(name.size() - kSuffixLength), dir.filePath(name)});
    }
    std::stable_sort(stamps.begin(), stamps.end(),
                     [](const Stamp& a, const Stamp& b) { return lessNoCase(a.title, b.title); });
    for (const Stamp& stamp : stamps) {
        QAction* action = addAction(stamp.title);
        action->setToolTip(stamp.title);
        action->setData(stamp.path);
        action->setObjectName(QStringLiteral("stamp"));
        // Captured by value, because the stamps vector is gone by the time the action is
        // triggered.
        const QString path = stamp.path;
        connect(action, &QAction::triggered, this, [this, path] { emit stampPicked(path); });
    }
}
