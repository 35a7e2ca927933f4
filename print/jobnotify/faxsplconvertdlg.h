#pragma once
// The job notifier's save dialog (form 245 of OrvexRes): a folder chosen in a folder tree or
// typed, a file name proposed from the time, and whether to open the file after saving and to
// make a PDF. The make-PDF choice is remembered for the next job.

#include <QDialog>
#include <QString>

#include "print/jobnotify/faxjobnotifyapp.h"

class QCheckBox;
class QFileSystemModel;
class QLineEdit;
class QTreeView;

class CFaxSplConvertDlg : public QDialog {
public:
    explicit CFaxSplConvertDlg(QWidget* parent = nullptr);

    // Fills the controls: the folder tree at the user's documents folder, the make-PDF box as
    // the last save left it, the file name from the local time ("%Y%m%d%H%M%S").
    bool OnInitDialog();
    // Closes with OK when the folder exists and a name is given; otherwise stays open.
    void OnOK();
    SaveJobChoice choice() const;

    QLineEdit* folderEdit() const { return m_folderEdit; }
    QLineEdit* nameEdit() const { return m_nameEdit; }
    QTreeView* folderTree() const { return m_tree; }
    QCheckBox* openBox() const { return m_openBox; }
    QCheckBox* pdfBox() const { return m_pdfBox; }

    // Where the make-PDF choice is kept ("GenPDF" in section "SplConvert").
    static const char* const kProfileKey;

    // Shows the dialog modally and gives the user's choice.
    static SaveJobChoice run();

private:
    QString m_folder;
    QString m_name;
    bool m_openAfterSaving = false;
    bool m_makePdf = false;
    QLineEdit* m_folderEdit = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QTreeView* m_tree = nullptr;
    QCheckBox* m_openBox = nullptr;
    QCheckBox* m_pdfBox = nullptr;
    QFileSystemModel* m_model = nullptr;
};
