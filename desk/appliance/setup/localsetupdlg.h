#pragma once
// The account set-up wizard: add a server account, change, delete or reorder the configured
// ones, or set up a newly bought appliance (its network, then its telephone settings). Every
// change of the account list takes effect at once, through the server link.

#include <QPointer>
#include <QWizard>
#include <QWizardPage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desk/appliance/setup/setuprules.h"
#include "desk/framework/docview.h"
#include "desk/framework/worktask.h"
#include "ifaxhost.h"

class CFaxComboBox;
class IFaxFolder;
class IFaxNetworkConfig;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMovie;
class QRadioButton;
class QSocketNotifier;
class QTimer;
class CServerSetupWizard02;
class CServerSetupWizard_Dial;

// What the pages of one wizard share.
struct LOCAL_SETUP_DATA {
    int task = fax::setup::TASK_CHANGE;
    IFaxFolder* server = nullptr;  // the account's node the login page edits; borrowed
};

// Periods of the wizard's timers (milliseconds). Tests shorten them.
struct SetupTimings {
    int searchTick = 2000;    // a search pings at 0 and 1 tick and ends at 2
    int exchangeTick = 2000;  // the set-up exchange with a new appliance
    int restartFirst = 6000;  // before the first try to reach a restarted appliance
    int restartSpacing = 6000;
};

// The finder's socket on the event loop. Process-wide, as the finder is: readiness goes to the
// page that started the finder last, while that page exists.
class CFinderWatch : public IFaxHost::ISocketWatch {
public:
    static CFinderWatch& instance();
    virtual ~CFinderWatch() = default;
    // The receiver from the next start of the finder on. ready() reads one datagram; false when
    // it left it unread (no more notice until the finder starts again).
    void setReceiver(QObject* owner, std::function<bool()> ready);
    void watchSocket(int descriptor, unsigned message) override;
    void unwatchSocket(int descriptor) override;

private:
    CFinderWatch() = default;
    QPointer<QSocketNotifier> m_notifier;
    QPointer<QObject> m_owner;
    std::function<bool()> m_ready;
    QPointer<QObject> m_nextOwner;
    std::function<bool()> m_nextReady;
};

class CLocalSetupDlg;

// A page of the wizard: its form and what it does each time it is shown.
class CLocalSetupPage : public QWizardPage {
    Q_OBJECT
public:
    CLocalSetupPage(int formId, LOCAL_SETUP_DATA* data, CLocalSetupDlg* sheet);
    // Runs every time the page becomes the current one.
    virtual void activate() {}
    QWidget* form() const { return m_form; }

protected:
    template <class T>
    T* control(unsigned id) const;

    LOCAL_SETUP_DATA* m_data;
    CLocalSetupDlg* m_sheet;
    QWidget* m_form = nullptr;
};

// Page 165: the task.
class CLocalSetupWizard00 : public CLocalSetupPage {
    Q_OBJECT
public:
    CLocalSetupWizard00(LOCAL_SETUP_DATA* data, CLocalSetupDlg* sheet);
    void activate() override;
    int nextId() const override;
    bool validatePage() override;
    // While not 0, Next leads to that page whatever the task.
    void jumpTo(int page) { m_jump = page; }

private:
    int radio() const;
    QRadioButton* m_radios[3] = {};
    int m_jump = 0;
};

// Page 163: the configured accounts.
class CLocalSetupWizard10 : public CLocalSetupPage {
    Q_OBJECT
public:
    CLocalSetupWizard10(LOCAL_SETUP_DATA* data, CLocalSetupDlg* sheet);
    void activate() override;
    int nextId() const override;
    bool isComplete() const override { return true; }

private:
    void fill();
    void setButtons();
    IFaxFolder* selected() const;
    void change();
    void remove();
    void move(bool up);

    QListWidget* m_list = nullptr;
    QAbstractButton* m_change = nullptr;
    QAbstractButton* m_remove = nullptr;
    QAbstractButton* m_up = nullptr;
    QAbstractButton* m_down = nullptr;
    bool m_changing = false;
};

// Page 162: the account's host, port, login and password; a search for appliances.
class CLocalSetupWizard11 : public CLocalSetupPage {
    Q_OBJECT
public:
    CLocalSetupWizard11(LOCAL_SETUP_DATA* data, CLocalSetupDlg* sheet);
    ~CLocalSetupWizard11() override;
    void activate() override;
    int nextId() const override { return -1; }
    bool isComplete() const override { return !m_searching && !m_testing; }
    bool validatePage() override;
    // Checks the page and adds or changes the account; false (with the reason shown) when the
    // page must stay.
    bool ApplyAccount();
    bool searching() const { return m_searching; }
    bool testing() const { return m_testing; }

private:
    void search();
    void searchTick();
    bool readAnnouncement();
    void hostChosen(int index);
    void test();
    void showAccount();
    void setStatus(const QString& text);

    int m_task = fax::setup::TASK_CHANGE;
    std::vector<std::string> m_adapterIds;
    fax::setup::CFoundAppliances m_found;
    QComboBox* m_adapters = nullptr;
    CFaxComboBox* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_login = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_displayName = nullptr;
    QCheckBox* m_remember = nullptr;
    QAbstractButton* m_search = nullptr;
    QAbstractButton* m_test = nullptr;
    QLabel* m_animation = nullptr;
    QLabel* m_status = nullptr;
    QMovie* m_movie = nullptr;
    QTimer* m_timer = nullptr;
    int m_ticks = 0;
    bool m_searching = false;
    bool m_testing = false;
    CWorkTask m_testTask;
};

class CLocalSetupDlg : public QWizard, public CWnd {
    Q_OBJECT
public:
    // mode not 0: start on the login page to add an account.
    CLocalSetupDlg(int mode, QWidget* parent);
    ~CLocalSetupDlg() override;

    QWidget* widget() override { return this; }
    // Runs the wizard modally; kFinishResult when the user finished it.
    int run();
    // What run does before the wizard shows: the first page (the login page in mode 1), centred
    // over the parent.
    void begin();

    void SetSetupServer(IFaxFolder* server) { m_setupServer = server; }
    IFaxFolder* GetSetupServer() const { return m_setupServer; }

    // Process-wide: the timer periods of the wizards made from now on.
    static void setTimings(const SetupTimings& timings);
    static const SetupTimings& timings();
    // The local network the wizard sees; null: the configuration's. Borrowed.
    static void setNetworkConfig(IFaxNetworkConfig* config);
    static IFaxNetworkConfig* networkConfig();
    // Fills the combo with the local network's adapters, the first chosen; ids gets their ids.
    static void fillAdapters(QComboBox* adapters, std::vector<std::string>& ids);
    struct AdapterDetails {
        std::uint32_t address = 0, broadcast = 0, mask = 0;
        std::string gateway, dns1, dns2;
    };
    // The details of the adapter chosen in the combo; false without a network, a choice or an
    // address.
    static bool adapterDetails(const QComboBox* adapters, AdapterDetails* out);
    // The port of the account a new appliance is added with (4559).
    static void setSetupAccountPort(int port);
    static int setupAccountPort();

    // Moves on as Next would, to the page the current one names.
    void pressNext();
    // The page Back leads to from the current page.
    void goBack();
    // Returns to the page shown before, which is not activated again: the current page refused
    // to be entered.
    void refuseActivation();

    void done(int result) override;
    // Not shown before begin has run, so never at a default place.
    void setVisible(bool visible) override;

private:
    void pageShown(int id);

    int m_mode;
    bool m_shown = false;
    bool m_goingBack = false;
    std::unique_ptr<LOCAL_SETUP_DATA> m_data;
    IFaxFolder* m_setupServer = nullptr;
    CLocalSetupWizard00* m_page00;
    CLocalSetupWizard10* m_page10;
    CLocalSetupWizard11* m_page11;
    CServerSetupWizard02* m_page02;
    CServerSetupWizard_Dial* m_pageDial;
};

// Fills the account set-up entry of the window links with this wizard.
void LinkAccountSetup();

template <class T>
T* CLocalSetupPage::control(unsigned id) const {
    return m_form ? m_form->findChild<T*>(QString("c%1").arg(id)) : nullptr;
}
