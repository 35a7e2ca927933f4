#pragma once
// The send sheet's attachments and the page files that go into its merge, with the printing
// pass that turns attachments into fax pages. A printed page fills the oldest pending entry;
// pending entries follow their attachment when the list is reordered, and an attachment removed
// while its print is pending gives up its slot (its page is thrown away when it comes).

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

class CSendPageList {
public:
    // A page file counts as ready when it is a fax page file (".oif", case-sensitive).
    static bool isReady(const QString& pageFile) { return pageFile.endsWith(".oif"); }
    // A new ready copy of a page file in the spool folder, never over a file that is there;
    // empty when none could be made.
    static QString readyCopy(const QString& source);

    const QStringList& names() const { return m_names; }
    const QStringList& pageFiles() const { return m_pageFiles; }
    int count() const { return static_cast<int>(m_names.size()); }
    bool isEmpty() const { return m_names.isEmpty(); }
    bool allReady() const;

    void append(const QString& name, const QString& pageFile);
    // False for an index out of range.
    bool remove(int index);
    // Swaps entry index with its neighbour (delta -1 up, +1 down); false when there is none.
    bool move(int index, int delta);

    // A printing pass is under way.
    bool printing() const { return !m_pending.empty(); }
    // Marks every entry that is not ready pending, oldest first, and returns their page files
    // in that order (nothing when a pass is under way).
    QStringList beginPrinting();

    enum class Fill {
        Filled,     // the oldest pending entry now has the page
        Abandoned,  // the oldest slot's attachment was removed: the page belongs to nobody
        NoSlot,     // nothing pending: the page is a new attachment
    };
    // A page came back: it fills the oldest pending slot.
    Fill fillOldest(const QString& pageFile);

private:
    int indexOf(int id) const;

    QStringList m_names;
    QStringList m_pageFiles;
    std::vector<int> m_ids;  // parallel to the lists; a slot names its entry by id
    std::deque<int> m_pending;
    int m_nextId = 1;
};
