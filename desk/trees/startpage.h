#pragma once
// Start pages: the right-hand view of the main window while the selected folder holds no faxes.
// Each is a form of OrvexRes under a drawn banner whose links run commands; the local start page
// also carries the choice of going to the inbox at start, and the server status page shows a
// server's state and the maintenance commands its node allows.

#include <QString>

#include "desk/framework/docview.h"

class IFaxFolder;
class QAbstractButton;
class QCheckBox;
class QPaintEvent;
class QPainter;

class CStartPageBase : public CView {
    Q_OBJECT
public:
    CStartPageBase(unsigned formId, const char* name, QWidget* parent);
    void OnInitialUpdate() override;

    // Draws the banner: picture 2017 at the right below the bands, the two bands of strings
    // 2443 (colours) and 2442 (places), picture 2016 over them at the top left. Nothing without
    // both pictures; no bands when a string has another number of parts.
    static void drawBanner(QPainter& painter, int width);
    QAbstractButton* link(unsigned id) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual QColor background() const;
    virtual void OnDraw(QPainter& painter);
    QWidget* form() const { return m_form; }

private:
    QWidget* m_form = nullptr;
};

class CLocalStartPage : public CStartPageBase {
    Q_OBJECT
public:
    explicit CLocalStartPage(QWidget* parent = nullptr);
    void OnInitialUpdate() override;

protected:
    QColor background() const override;

private:
    // Check box 5129: the option changes at once.
    void onGotoInbox();

    QCheckBox* m_gotoInbox = nullptr;
    bool m_gotoInboxFlag = false;
};

class CServerStartPage : public CStartPageBase {
    Q_OBJECT
public:
    explicit CServerStartPage(QWidget* parent = nullptr);
};

class CFormServerStatus : public CStartPageBase {
    Q_OBJECT
public:
    explicit CFormServerStatus(QWidget* parent = nullptr);
    void OnUpdate(CView* sender, int hint, const HintObject& object) override;
    // Fills the status text (with test: after opening a session and reading the server's state)
    // and shows the links the server's mask allows.
    void refreshStatus(bool test);
    IFaxFolder* server() const { return m_server; }
    QString statusText() const { return m_statusText; }

protected:
    void OnDraw(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Room for the status text above the links.
    void placeLinks();
    unsigned linkBit(unsigned id) const;
    // Whether the document runs the link's command now.
    bool linkRuns(unsigned id);

    IFaxFolder* m_server = nullptr;
    QString m_statusText;
};
