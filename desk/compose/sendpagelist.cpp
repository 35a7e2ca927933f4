/*
 * Keeps names, page files and ids as three parallel sequences that append, remove and move change
 * together, so one index means the same entry in each of them. beginPrinting queues the ids of the
 * entries that are not fax pages yet, and fillOldest takes the front id and looks up where its
 * entry stands now, so entries may move or go while they print. readyCopy uses none of this state
 * and only makes a file.
 */
#include "desk/compose/sendpagelist.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/faxapputils.h"
#include "platform/safefile.h"

bool CSendPageList::allReady() const {
    return std::all_of(m_pageFiles.begin(), m_pageFiles.end(),
                       [](const QString& file) { return isReady(file); });
}

void CSendPageList::append(const QString& name, const QString& pageFile) {
    m_names << name;
    m_pageFiles << pageFile;
    // Ids count up and are not given out again, so the pending id of a removed entry can't match
    // one added later.
    m_ids.push_back(m_nextId++);
}

bool CSendPageList::remove(int index) {
    if (index < 0 || index >= count())
        return false;
    m_names.removeAt(index);
    m_pageFiles.removeAt(index);
    // m_pending keeps the removed id on purpose: its late page then uses up its own slot instead
    // of landing in the next attachment's.
    m_ids.erase(m_ids.begin() + index);
    return true;
}

bool CSendPageList::move(int index, int delta) {
    const int other = index + delta;
    if (index < 0 || index >= count() || other < 0 || other >= count() || delta == 0)
        return false;
    m_names.swapItemsAt(index, other);
    m_pageFiles.swapItemsAt(index, other);
    std::swap(m_ids[static_cast<std::size_t>(index)], m_ids[static_cast<std::size_t>(other)]);
    return true;
}

QStringList CSendPageList::beginPrinting() {
    QStringList toPrint;
    if (printing())
        return toPrint;
    for (int i = 0; i < count(); ++i)
        if (!isReady(m_pageFiles[i])) {
            m_pending.push_back(m_ids[static_cast<std::size_t>(i)]);
            toPrint << m_pageFiles[i];
        }
    return toPrint;
}

CSendPageList::Fill CSendPageList::fillOldest(const QString& pageFile) {
    if (m_pending.empty())
        return Fill::NoSlot;
    const int index = indexOf(m_pending.front());
    m_pending.pop_front();
    if (index < 0)
        return Fill::Abandoned;
    m_pageFiles[index] = pageFile;
    return Fill::Filled;
}

int CSendPageList::indexOf(int id) const {
    const auto at = std::find(m_ids.begin(), m_ids.end(), id);
    return at == m_ids.end() ? -1 : static_cast<int>(at - m_ids.begin());
}

QString CSendPageList::readyCopy(const QString& source) {
    const QString spool = QString::fromStdString(CFaxAppUtils::getLocalSpoolDir());
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMddHHmmss");
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString name = QString("%1Fax_%2_%3.oif")
                                 .arg(spool, stamp)
                                 .arg(QRandomGenerator::global()->bounded(100000));
        // Never over a file that is there: another sheet's page could have that name.
        const fax::platform::SaveResult copied =
            fax::platform::saveCopy(source.toStdString(), name.toStdString(), false);
        if (copied)
            return name;
        // Only a name that is already taken is worth another random number; a different failure
        // ends the attempts at once.
        if (copied.failed != fax::platform::SaveStep::Replace || copied.error != EEXIST)
            return {};
    }
    return {};
}
