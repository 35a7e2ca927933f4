#pragma once
// The folder list: the folders directly inside a store file with their unread and total
// counts; a double click goes to the folder.

#include "desk/lists/customreportview.h"

class CFaxFolderReportView : public CFaxCustomReportView {
    Q_OBJECT
public:
    explicit CFaxFolderReportView(QWidget* parent = nullptr);
    void OnUpdate(CView* sender, int hint, const HintObject& object) override;
    // A double click on a row: the main document shows its folder.
    void onDoubleClick(const QModelIndex& index);

protected:
    void fillRecords() override;
    void addColumns() override;
};
