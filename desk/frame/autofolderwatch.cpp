/*
 * Turns directory changes into fileAdded signals for completed files. A change makes m_files scan
 * the folder and starts the timer; each tick emits what has settled, and the timer stops on a tick
 * that finds nothing waiting.
 */
#include "desk/frame/autofolderwatch.h"

#include <QFileSystemWatcher>
#include <QTimer>

namespace {

constexpr int kSettleMs = 400;

}  // namespace

CAutoFolderWatch::CAutoFolderWatch(QObject* parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this)), m_settle(new QTimer(this)) {
    m_settle->setInterval(kSettleMs);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        m_files.scan();
        // A running timer is not started again, so a stream of changes cannot keep postponing the
        // tick.
        if (m_files.hasWaiting() && !m_settle->isActive())
            m_settle->start();
    });
    connect(m_settle, &QTimer::timeout, this, [this] {
        if (!m_files.hasWaiting())
            m_settle->stop();
        for (const std::string& added : m_files.takeSettled())
            emit fileAdded(QString::fromStdString(added));
    });
}

bool CAutoFolderWatch::start(const QString& folder) {
    // addPath() returns false for a path already watched, so starting again on the same folder has
    // to remove it first.
    if (m_watcher->directories().contains(folder))
        m_watcher->removePath(folder);
    m_files.reset(folder.toStdString());
    return m_watcher->addPath(folder);
}

QString CAutoFolderWatch::folder() const {
    const QStringList folders = m_watcher->directories();
    return folders.isEmpty() ? QString() : folders.front();
}
