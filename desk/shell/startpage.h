#pragma once
// The right-hand view of the main window while no folder list is shown: the client's name and
// what is selected in the folder trees.

#include "desk/shell/docview.h"

class QLabel;

class CLocalStartPage : public CView {
    Q_OBJECT
public:
    explicit CLocalStartPage(QWidget* parent = nullptr);
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int hint, const HintObject& object) override;

private:
    void showFolder(IFaxFolder* folder);

    IFaxFolder* m_folder = nullptr;  // borrowed; forgotten when the link removes it
    QLabel* m_title;
    QLabel* m_details;
};
