#pragma once
// The TFTP settings sheet: the service page acts on the service at once; the server, network and
// rule pages edit the settings, which OK writes before it restarts the service. Cancel writes
// nothing. Service calls run beside the UI thread.

#include <QDialog>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "desk/appliance/tftp/aclrulelist.h"
#include "desk/appliance/tftp/tftpserversettings.h"
#include "desk/appliance/tftp/tftpservice.h"
#include "desk/framework/worktask.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QCheckBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// A message shown to the user (a warning box unless a test replaces it).
using TftpMessage = std::function<void(QWidget* parent, const QString& text)>;

// The action combo of the rule editor, filled for one operation.
class CACLTargetCombo {
public:
    explicit CACLTargetCombo(QComboBox* combo) : m_combo(combo) {}
    // Lists the operation's actions and selects the first; any other operation disables it.
    void setOperation(int op);
    // Selects the target (the first entry when it is not listed); op below 0 keeps the listed
    // operation.
    void setTarget(int target, int op);
    // -1 when nothing is selected.
    int getTarget() const;
    int operation() const { return m_op; }

private:
    QComboBox* m_combo;
    int m_op = -1;
    std::map<int, int> m_positions;  // target -> list position
};

class CPropsService : public QWidget {
    Q_OBJECT
public:
    CPropsService(ITftpService& service, TftpMessage message, QWidget* parent);
    ~CPropsService() override;

    // Queries the service beside the UI thread and shows its state in the buttons.
    void refresh();
    // Runs a service action beside the UI thread, then refreshes; done (when given) runs on the
    // UI thread with the action's result and error text. Asked while another action runs, it
    // runs after that one.
    void run(std::function<bool(ITftpService&)> action,
             std::function<void(bool, const QString&)> done = {});
    bool busy() const { return m_busy; }
    TftpServiceState state() const { return m_state; }

signals:
    void stateShown();

private:
    void show(TftpServiceState state);

    ITftpService& m_service;
    TftpMessage m_message;
    QPushButton* m_install = nullptr;
    QPushButton* m_uninstall = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    TftpServiceState m_state = TftpServiceState::Unavailable;
    bool m_busy = false;
    // An action asked for while another ran: it runs next.
    bool m_hasPending = false;
    std::function<bool(ITftpService&)> m_pendingAction;
    std::function<void(bool, const QString&)> m_pendingDone;
    std::unique_ptr<CWorkTask> m_task;
};

class CPropsServer : public QWidget {
    Q_OBJECT
public:
    explicit CPropsServer(QWidget* parent);
    void fromSettings(const CTFTPServerSettings& settings);
    void toSettings(CTFTPServerSettings& settings) const;

private:
    void browseRoot();
    void browseLog();

    std::vector<QRadioButton*> m_download;
    std::vector<QRadioButton*> m_upload;
    QLineEdit* m_root = nullptr;
    QCheckBox* m_subdirs = nullptr;
    QSlider* m_prompt = nullptr;
    QLineEdit* m_log = nullptr;
};

class CPropsNetwork : public QWidget {
    Q_OBJECT
public:
    explicit CPropsNetwork(QWidget* parent);
    void fromSettings(const CTFTPServerSettings& settings);
    // False, with the range message shown, for a time-out outside 5..60.
    bool toSettings(CTFTPServerSettings& settings, const TftpMessage& message);

private:
    QSpinBox* m_listen = nullptr;
    QSpinBox* m_send = nullptr;
    QSpinBox* m_timeout = nullptr;
    QSpinBox* m_block = nullptr;
};

class CPropsACL : public QWidget {
    Q_OBJECT
public:
    CPropsACL(const acl_rules_t& rules, TftpMessage message, QWidget* parent);
    const acl_rules_t& rules() const { return m_list.rules(); }
    const CAclRuleList& list() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillRow(int index);
    void selectOnly(int index);
    void currentRowChanged(QTreeWidgetItem* current);
    void operationChanged();
    bool readEditor(acl_rule& rule);
    void add();
    void replace();
    void remove();
    void move(int newIndex);
    void updateButtons();

    CAclRuleList m_list;
    TftpMessage m_message;
    std::vector<std::string> m_actionWords;
    QTreeWidget* m_rows = nullptr;
    QComboBox* m_op = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_mask = nullptr;
    std::unique_ptr<CACLTargetCombo> m_target;
    QPushButton* m_add = nullptr;
    QPushButton* m_replace = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_delete = nullptr;
    bool m_filling = false;
};

class CSheetTFTP : public QDialog {
    Q_OBJECT
public:
    // The settings are loaded already; the sheet edits them and saves them on OK.
    CSheetTFTP(CTFTPServerSettings& settings, ITftpService& service, QWidget* parent,
               TftpMessage message = {});
    ~CSheetTFTP() override;

    CPropsService* servicePage() const { return m_service; }
    CPropsServer* serverPage() const { return m_server; }
    CPropsNetwork* networkPage() const { return m_network; }
    CPropsACL* rulePage() const { return m_rules; }
    QTabWidget* tabs() const { return m_tabs; }

    // OK: the pages into the settings, the file written, the service restarted when it is
    // installed. A file that cannot be written is reported and nothing restarts.
    void accept() override;

private:
    CTFTPServerSettings& m_settings;
    TftpMessage m_message;
    QTabWidget* m_tabs = nullptr;
    CPropsService* m_service = nullptr;
    CPropsServer* m_server = nullptr;
    CPropsNetwork* m_network = nullptr;
    CPropsACL* m_rules = nullptr;
    QPushButton* m_ok = nullptr;
};

// Runs the sheet over parent on the user's settings file and service.
void showTFTPSettings(QWidget* parent);
// Puts the sheet into the window links.
void LinkTftpSettings();
