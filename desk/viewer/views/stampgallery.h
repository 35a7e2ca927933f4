#pragma once
// A stamp folder as a menu: each time it opens it lists the folder's subfolders as submenus
// (which list their own folders the same way) above its GIF stamps, both sorted ignoring case.
// Choosing a stamp hands on the stamp file's full path.

#include <QMenu>

#include <string>

class CControlBarStampManage : public QMenu {
    Q_OBJECT
public:
    // A folder that is missing, or empty, gives an empty menu.
    explicit CControlBarStampManage(const std::string& folder, QWidget* parent = nullptr);

    const std::string& folder() const { return m_folder; }
    // Lists the folder afresh (what an earlier listing added goes first).
    void rebuild();

signals:
    void stampPicked(const QString& path);

private:
    std::string m_folder;
};
