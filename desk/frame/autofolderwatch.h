#pragma once
// Watches the auto-send folder and tells each file added to it once its writer is done with it
// (its size and time stay the same from one tick to the next).

#include <QObject>
#include <QString>

#include "desk/frame/autofolder.h"

class QFileSystemWatcher;
class QTimer;

class CAutoFolderWatch : public QObject {
    Q_OBJECT
public:
    explicit CAutoFolderWatch(QObject* parent);

    // Watches folder from now on, its present files as the known ones; false when the watch
    // cannot start.
    bool start(const QString& folder);
    // The folder watched; empty when none.
    QString folder() const;

signals:
    void fileAdded(const QString& path);

private:
    QFileSystemWatcher* m_watcher;
    QTimer* m_settle;
    CAutoFolderFiles m_files;
};
