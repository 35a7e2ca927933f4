#pragma once
// The two pages of the account set-up wizard that set up a new appliance: its first network
// settings over the finder's set-up exchange, with the account it is then reached through and
// the wait for its restart; then its telephone settings.

#include <cstdint>
#include <string>
#include <vector>

#include "desk/appliance/setup/localsetupdlg.h"

class QProgressBar;

// Page 129: the network settings of a new appliance.
class CServerSetupWizard02 : public CLocalSetupPage {
    Q_OBJECT
public:
    CServerSetupWizard02(LOCAL_SETUP_DATA* data, CLocalSetupDlg* sheet);
    ~CServerSetupWizard02() override;
    void activate() override;
    int nextId() const override { return fax::setup::PAGE_TELEPHONE; }
    bool isComplete() const override { return m_restarted; }
    bool validatePage() override;

    // The exchange as it stands (tests watch it).
    const fax::setup::CSetupExchange& exchange() const { return m_exchange; }
    bool busy() const { return m_busy; }

private:
    void presetFromAdapter();
    void readControls();
    void configure();
    bool readDatagram();
    void tick();
    void endAttempt(unsigned message, bool success);
    bool askAdministrator(std::string& login, std::string& password);
    void tryRestarted();
    void restartTried(bool connected);
    void setStatus(const QString& text, bool icon);

    std::vector<std::string> m_adapterIds;
    std::uint32_t m_address = 0;
    std::uint32_t m_mask = 0;
    std::uint32_t m_broadcast = 0;
    std::uint32_t m_gateway = 0;
    std::uint32_t m_dns1 = 0;
    std::uint32_t m_dns2 = 0;
    std::string m_requestId;
    fax::setup::CSetupExchange m_exchange;
    QTimer* m_timer = nullptr;
    QTimer* m_restartTimer = nullptr;
    int m_failedTries = 0;
    bool m_busy = false;
    bool m_restarted = false;
    CWorkTask m_tryTask;

    QComboBox* m_adapters = nullptr;
    QLineEdit* m_fields[5] = {};  // address, mask, gateway, DNS 1, DNS 2
    QLineEdit* m_displayName = nullptr;
    QAbstractButton* m_configure = nullptr;
    QCheckBox* m_browser = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_icon = nullptr;
};

// Page 191: the telephone settings of the new appliance.
class CServerSetupWizard_Dial : public CLocalSetupPage {
    Q_OBJECT
public:
    CServerSetupWizard_Dial(LOCAL_SETUP_DATA* data, CLocalSetupDlg* sheet);
    ~CServerSetupWizard_Dial() override;
    void activate() override;
    int nextId() const override { return -1; }
    bool isComplete() const override { return !m_loading && !m_saving; }
    bool validatePage() override;
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }

private:
    void loaded(bool ok, IFaxHost::GLOBAL_PARAM* configuration);
    void portChosen(int index);
    void storePort();
    void showPort();

    IFaxFolder* m_server = nullptr;
    IFaxHost::GLOBAL_PARAM* m_config = nullptr;  // the configuration folder's
    int m_currentPort = 0;
    bool m_loading = false;
    bool m_saving = false;
    bool m_saved = false;
    CWorkTask m_task;

    QLineEdit* m_longDistance = nullptr;
    QLineEdit* m_international = nullptr;
    QLineEdit* m_country = nullptr;
    QLineEdit* m_area = nullptr;
    QLineEdit* m_extension = nullptr;
    QLineEdit* m_identifier = nullptr;
    QLineEdit* m_number = nullptr;
    QComboBox* m_ports = nullptr;
    QCheckBox* m_digits[10] = {};
};
