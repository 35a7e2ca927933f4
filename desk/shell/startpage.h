#pragma once
// The local start page: the right-hand view of the main window while no folder list is shown. A
// drawn banner, links that run the main document's commands (open the inbox, preferences, fax
// accounts, the local address book) and the choice of going to the inbox at start.

#include "desk/shell/docview.h"

class QCheckBox;
class QPaintEvent;

class CLocalStartPage : public CView {
    Q_OBJECT
public:
    explicit CLocalStartPage(QWidget* parent = nullptr);
    void OnInitialUpdate() override;

    // Draws the banner: picture 2017 at the right below the bands, the two bands of strings
    // 2443 (colours) and 2442 (places), picture 2016 over them at the top left. Nothing without
    // both pictures; no bands when a string has another number of parts.
    static void drawBanner(QPainter& painter, int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Check box 5129: the option changes at once.
    void onGotoInbox();

    QCheckBox* m_gotoInbox = nullptr;
    bool m_gotoInboxFlag = false;
};
