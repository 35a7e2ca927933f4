#pragma once
// The backup, upgrade and test wizard of a server node: the choice pages of its mode, then the
// doing page that runs the job and shows its outcome with the appliance's log. While a job runs
// the wizard's buttons are disabled and it cannot be closed, so nothing re-enters the job from
// inside its wait.

#include <QWizard>
#include <QWizardPage>

#include "desk/appliance/maintenance/maintenancerules.h"
#include "ifaxhost.h"

class CZProgressCtrl;
class IFaxFolder;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

class CServerUpgradeSheet : public QWizard {
    Q_OBJECT
public:
    // The server node is borrowed; mode 0 test, 1 backup, 6 upgrade; caption is a string id.
    CServerUpgradeSheet(IFaxFolder* server, int mode, unsigned caption, QWidget* parent);

    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    IFaxFolder* server() const { return m_server; }
    IFaxHost::UPGRADE_PARAM& upgradeJob() { return m_upgrade; }
    bool jobRunning() const { return m_running; }
    // Disables the buttons and refuses to close while on.
    void setJobRunning(bool on);

    void done(int result) override;

private:
    void onPageChanged(int id);

    IFaxFolder* m_server;
    int m_mode;
    IFaxHost::UPGRADE_PARAM m_upgrade;
    bool m_running = false;
    int m_lastPage = -1;
    bool m_skippingBack = false;
};

// Page 176: which backup.
class CServerBackupPage : public QWizardPage {
    Q_OBJECT
public:
    explicit CServerBackupPage(CServerUpgradeSheet* sheet);
    void initializePage() override;
    void cleanupPage() override {}
    bool validatePage() override;

private:
    CServerUpgradeSheet* m_sheet;
    QRadioButton* m_radios[4] = {};
};

// Page 174: a package file or the voice files.
class CServerUpgradePage : public QWizardPage {
    Q_OBJECT
public:
    explicit CServerUpgradePage(CServerUpgradeSheet* sheet);
    void initializePage() override;
    void cleanupPage() override {}
    bool validatePage() override;
    int nextId() const override;

private:
    void showFileControls();
    void chooseFile();

    CServerUpgradeSheet* m_sheet;
    QRadioButton* m_regular = nullptr;
    QRadioButton* m_voice = nullptr;
    QLabel* m_label = nullptr;
    QLineEdit* m_path = nullptr;
    QPushButton* m_choose = nullptr;
};

// Page 175: the voice prompt files by port.
class CServerUpgradeVoicePage : public QWizardPage {
    Q_OBJECT
public:
    explicit CServerUpgradeVoicePage(CServerUpgradeSheet* sheet);
    void initializePage() override;
    void cleanupPage() override {}
    bool validatePage() override;
    int nextId() const override;

    const faxmaint::CVoicePromptRows& rows() const { return m_rows; }

private:
    void add();
    void removeSelected();
    void showRows();
    void browse(int prompt);

    CServerUpgradeSheet* m_sheet;
    faxmaint::VoicePorts m_ports;
    faxmaint::CVoicePromptRows m_rows;
    QComboBox* m_port = nullptr;
    QLineEdit* m_files[faxmaint::kPromptKinds] = {};
    QLabel* m_labels[faxmaint::kPromptKinds] = {};
    QAbstractButton* m_browse[faxmaint::kPromptKinds] = {};
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QTreeWidget* m_list = nullptr;
};

// Page 177: runs the job.
class CServerUpgradeDoingPage : public QWizardPage {
    Q_OBJECT
public:
    explicit CServerUpgradeDoingPage(CServerUpgradeSheet* sheet);
    void initializePage() override;
    void cleanupPage() override {}
    bool isComplete() const override;

    // Runs the mode's job (the start button); returns when it has ended.
    void start();

private:
    CServerUpgradeSheet* m_sheet;
    QPushButton* m_start = nullptr;
    QPlainTextEdit* m_result = nullptr;
    CZProgressCtrl* m_bar = nullptr;
    bool m_done = false;
    bool m_running = false;
};

// Fills the window links' entry of the wizard.
void LinkServerMaintenance();
