#pragma once
// The new-fax alert: a modeless list of announcements, newest last. "确定" only hides it and
// keeps the lines, "清空" removes them.

#include <QDialog>
#include <QStringList>

class QListWidget;

class CNewFaxAlertDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNewFaxAlertDlg(QWidget* owner);
    // Shows the dialog centred over its owner and on top, with the line appended.
    void addLine(const QString& text);
    QStringList lines() const;

private:
    QListWidget* m_list = nullptr;
};
