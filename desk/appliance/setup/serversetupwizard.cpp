/*
 * Sets up a newly bought appliance in two steps: first its network, then its telephone settings.
 * The network page sends the entered addresses to the appliance through a timed datagram exchange,
 * adds a server account for the new address and tries to connect until the restarted appliance
 * answers. It hands the account's node to the wizard sheet, where the telephone page finds it,
 * loads the appliance's configuration, lets the user edit it and saves it. Lookups, connections,
 * loading and saving run as worker tasks; flags such as m_busy, m_loading and m_saving mark what
 * is under way until the callback comes in.
 */
#include "desk/appliance/setup/serversetupwizard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>

#include "desk/controls/inputcontrols.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/shelldialogs.h"
#include "desk/libraries/faxfactories.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxfolder.h"
#include "ifaxnetworkconfig.h"
#include "ifaxoptionconfig.h"
#include "resources/stringids.h"

using namespace fax::setup;

namespace {

QString setupText(unsigned id) {
    return resString(id);
}

// Expects host byte order; a value in network order must go through ntohl first.
QString dotted(std::uint32_t hostOrder) {
    return QString::fromStdString(dottedAddress(hostOrder));
}

// Null when there is no configuration factory; callers then fall back to defaults or skip storing.
IFaxOptionConfig* setupOptions() {
    IConfigFactory* factory = GetConfigFactory();
    return factory ? factory->getOptionConfig() : nullptr;
}

}  // namespace

// ---- CServerSetupWizard02: the network of a new appliance

CServerSetupWizard02::CServerSetupWizard02(LOCAL_SETUP_DATA* data, CLocalSetupDlg* sheet)
    : CLocalSetupPage(PAGE_NETWORK, data, sheet) {
    setTitle(setupText(fax::strid::SETUP_NEW_SERVER_TITLE));
    setSubTitle(setupText(fax::strid::SETUP_NEW_SERVER_SUBTITLE));
    m_adapters = control<QComboBox>(5171);
    // The order is address, mask, gateway, first and second DNS. readControls and
    // presetFromAdapter rely on the same indexes, so all three must change together.
    const unsigned fieldIds[5] = {5371, 5372, 5370, 5373, 5374};
    const QRegularExpression ipv4(
        R"(^((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)$)");
    for (int i = 0; i < 5; ++i)
        if ((m_fields[i] = control<QLineEdit>(fieldIds[i])))
            m_fields[i]->setValidator(new QRegularExpressionValidator(ipv4, m_fields[i]));
    m_displayName = control<QLineEdit>(5347);
    m_configure = control<QAbstractButton>(5043);
    m_browser = control<QCheckBox>(5628);
    m_progress = control<QProgressBar>(5420);
    m_status = control<QLabel>(5497);
    m_icon = control<QLabel>(5467);
    if (m_icon)
        m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24));
    if (m_adapters) {
        CLocalSetupDlg::fillAdapters(m_adapters, m_adapterIds);
        connect(m_adapters, &QComboBox::currentIndexChanged, this, [this] { presetFromAdapter(); });
    }
    // The combo was filled before its signal was connected, so the first adapter's values have to
    // be taken over by hand here.
    presetFromAdapter();
    if (m_browser)
        m_browser->setChecked(false);
    // This timer repeats and drives the exchange until endAttempt stops it. The restart timer
    // fires once and is armed again only after a try has failed, so two connection tries never
    // overlap.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_restartTimer = new QTimer(this);
    m_restartTimer->setSingleShot(true);
    connect(m_restartTimer, &QTimer::timeout, this, [this] { tryRestarted(); });
    if (m_configure)
        connect(m_configure, &QAbstractButton::clicked, this, [this] { configure(); });
}

CServerSetupWizard02::~CServerSetupWizard02() = default;

void CServerSetupWizard02::setStatus(const QString& status, bool icon) {
    if (m_status)
        m_status->setText(status);
    if (m_icon)
        m_icon->setVisible(icon);
}

// Each visit proposes the preset address again and demands a new successful set-up before the page
// can be left. Mask, gateway and DNS fields keep what they held.
void CServerSetupWizard02::activate() {
    m_address = kPresetServerAddress;
    if (m_fields[0])
        m_fields[0]->setText(dotted(m_address));
    m_restarted = false;
    emit completeChanged();
    if (m_progress)
        m_progress->hide();
    setStatus(setupText(fax::strid::SETUP_NETWORK_HINT), true);
}

// Copies the chosen adapter's network values as a proposal for the appliance, which is to live in
// the same network. Without usable adapter details the fields and members stay as they are.
void CServerSetupWizard02::presetFromAdapter() {
    CLocalSetupDlg::AdapterDetails adapter;
    if (!CLocalSetupDlg::adapterDetails(m_adapters, &adapter))
        return;
    m_requestId = dottedAddress(ntohl(adapter.address));
    m_mask = adapter.mask;
    m_broadcast = adapter.broadcast;
    m_gateway = addressValue(adapter.gateway);
    m_dns1 = addressValue(adapter.dns1);
    m_dns2 = addressValue(adapter.dns2);
    const std::uint32_t shown[5] = {m_address, m_mask, m_gateway, m_dns1, m_dns2};
    // Starts at 1 to leave the address field alone: the appliance needs an address of its own, not
    // one taken from the adapter. A value of 0 is shown as an empty field.
    for (int i = 1; i < 5; ++i)
        if (m_fields[i])
            m_fields[i]->setText(shown[i] ? dotted(shown[i]) : QString());
}

// The broadcast address has no field; tick derives it from the address and mask before the
// settings are sent.
void CServerSetupWizard02::readControls() {
    std::uint32_t* values[5] = {&m_address, &m_mask, &m_gateway, &m_dns1, &m_dns2};
    for (int i = 0; i < 5; ++i)
        if (m_fields[i])
            *values[i] = addressValue(m_fields[i]->text().toStdString());
}

// Starts an attempt and returns while it is still running. m_busy stays set through the lookup,
// the exchange, the account and the restart tries; every way out clears it and enables the button
// again, otherwise no further attempt could start.
void CServerSetupWizard02::configure() {
    if (m_busy)
        return;
    readControls();
    m_exchange.reset();
    m_busy = true;
    if (m_configure)
        m_configure->setEnabled(false);
    m_restarted = false;
    emit completeChanged();
    if (m_progress) {
        m_progress->setValue(10);
        m_progress->show();
    }
    setStatus(setupText(fax::strid::SETUP_CHECKING_ADDRESS), false);

    CLocalSetupDlg::AdapterDetails adapter;
    if (!CLocalSetupDlg::adapterDetails(m_adapters, &adapter)) {
        // No connection chosen, or it has no address (any more): nothing can reach the
        // appliance from it.
        endAttempt(fax::strid::SETUP_CHOOSE_CONNECTION, false);
        return;
    }
    const std::uint32_t local = adapter.address;
    // Cannot be null here: adapterDetails has just succeeded, and it fails without a network. The
    // worker below relies on that.
    IFaxNetworkConfig* network = CLocalSetupDlg::networkConfig();
    if (m_address == 0) {
        endAttempt(fax::strid::SETUP_ADDRESS_EMPTY, false);
        return;
    }
    if (m_mask == 0) {
        endAttempt(fax::strid::SETUP_MASK_EMPTY, false);
        return;
    }
    const std::string localAddress = dottedAddress(ntohl(local));
    // The reverse lookup may wait on a name server: beside the window.
    const std::uint32_t address = m_address;
    m_tryTask.start(
        [network, address](std::stop_token) { return network->hasHostName(address); }, this,
        [this, localAddress](bool inUse) {
            // A host name found for the address counts as in use, and the attempt ends before
            // anything is sent to the appliance.
            if (inUse) {
                endAttempt(fax::strid::SETUP_ADDRESS_IN_USE, false);
                return;
            }
            IFaxHost::IServerSetup* setup = FaxHostHelper::getNetSetup();
            if (!setup) {
                endAttempt(fax::strid::SETUP_UNKNOWN_ERROR, false);
                return;
            }
            // Must come before start, because a new receiver only takes effect with the next start
            // of the finder. In the other order the answers would go to the previous receiver.
            CFinderWatch::instance().setReceiver(this, [this] { return readDatagram(); });
            setup->start(&CFinderWatch::instance(), localAddress);
            if (m_progress)
                m_progress->setValue(20);
            setStatus(setupText(fax::strid::SETUP_REACHING_SERVER), false);
            m_requestId = localAddress;
            // The first request goes out at once; the timer's first tick, 2 seconds later with the
            // default period, decides whether to repeat it or move on.
            setup->requestSetup(m_requestId);
            m_timer->start(CLocalSetupDlg::timings().exchangeTick);
        });
}

// Called when the finder's socket has data. The exchange's state tells how to read the datagram,
// and the result is only noted there; tick acts on it later. A datagram that was read returns true
// even if its content was a refusal.
bool CServerSetupWizard02::readDatagram() {
    IFaxHost::IServerSetup* setup = FaxHostHelper::getNetSetup();
    if (!setup)
        return false;
    switch (m_exchange.readWanted()) {
        case CSetupExchange::READ_GRANT: {
            std::string grant;
            m_exchange.setGranted(setup->readGrant(grant));
            return true;
        }
        case CSetupExchange::READ_RESULT: {
            int code = -1;
            const bool accepted = setup->readResult(code);
            m_exchange.setResult(accepted, code);
            return true;
        }
        case CSetupExchange::READ_NONE:
            break;
    }
    return false;
}

// Asks the exchange what is due and carries it out; a step not listed in the switch means nothing
// to do until the next tick.
void CServerSetupWizard02::tick() {
    IFaxHost::IServerSetup* setup = FaxHostHelper::getNetSetup();
    const CSetupExchange::Outcome outcome = m_exchange.tick();
    auto sendSettings = [&] {
        if (setup)
            setup->sendSettings(dottedAddress(m_address), dottedAddress(m_mask),
                                dottedAddress(m_broadcast), dottedAddress(m_gateway),
                                dottedAddress(m_dns1), dottedAddress(m_dns2));
    };
    switch (outcome.step) {
        case CSetupExchange::STEP_REQUEST:
            if (setup)
                setup->requestSetup(m_requestId);
            break;
        case CSetupExchange::STEP_SEND_SETTINGS:
            // Worked out from the address and mask the user entered, replacing the adapter's
            // broadcast, which may not fit them. A resend reuses this value.
            m_broadcast = broadcastOf(m_address, m_mask);
            if (m_progress)
                m_progress->setValue(40);
            setStatus(setupText(fax::strid::SETUP_SETTING_ADDRESS), false);
            sendSettings();
            break;
        case CSetupExchange::STEP_RESEND:
            sendSettings();
            break;
        case CSetupExchange::STEP_END:
            endAttempt(outcome.message, outcome.success);
            break;
    }
}

// Both arguments serve as the dialog's initial values and as its results; cancelling leaves them
// unchanged. Confirming with an empty password also returns false, so endAttempt then adds no
// account.
bool CServerSetupWizard02::askAdministrator(std::string& login, std::string& password) {
    CPasswd dialog(m_sheet, login, password, 1,
                   setupText(fax::strid::SETUP_NEW_SERVER_TITLE).toStdString());
    if (dialog.DoModal() != IDOK)
        return false;
    login = dialog.m_user;
    password = dialog.m_password;
    if (IFaxOptionConfig* options = setupOptions(); options && dialog.m_remember) {
        options->setSetupAdmin(login);
        options->setSetupAdminPassword(password);
    }
    return !password.empty();
}

// Ends the exchange, not always the attempt: after a success it adds the account and goes on to
// wait for the restart with m_busy still set.
void CServerSetupWizard02::endAttempt(unsigned message, bool success) {
    // Stopped first, since the password dialog further down runs its own event loop, in which more
    // ticks would arrive. Stopping does no harm when a check failed before the timer was started.
    m_timer->stop();
    setStatus(setupText(message), false);
    if (!success) {
        if (m_progress)
            m_progress->hide();
        m_busy = false;
        if (m_configure)
            m_configure->setEnabled(true);
        return;
    }
    if (m_progress)
        m_progress->setValue(70);
    IFaxOptionConfig* options = setupOptions();
    std::string login = options ? options->getSetupAdmin() : std::string("admin");
    std::string password = options ? options->getSetupAdminPassword() : std::string();
    IFaxFolder* node = nullptr;
    bool added = false;
    // A stored password skips the question; the dialog appears only when there is none.
    if (!password.empty() || askAdministrator(login, password)) {
        IFaxConnectConfig::ACCOUNT_DATA account;
        account.host = dottedAddress(m_address);
        account.port = CLocalSetupDlg::setupAccountPort();
        account.login = login;
        account.password = password;
        account.hostDisplayName = m_displayName ? m_displayName->text().toStdString() : "";
        account.remember = false;
        // Both a reported success and a node are required, because the restart tries and the
        // telephone page work on that node.
        added = AddServerFolder(&account, &node) && node;
        if (!added)
            ShowLastFaxError();
    }
    if (!added) {
        m_busy = false;
        if (m_configure)
            m_configure->setEnabled(true);
        return;
    }
    // The telephone page takes its server from here when it is activated.
    m_sheet->SetSetupServer(node);
    m_failedTries = 0;
    m_restartTimer->start(CLocalSetupDlg::timings().restartFirst);
}

// Connecting can block, so it runs in the worker. A missing node counts as a failed try.
void CServerSetupWizard02::tryRestarted() {
    IFaxFolder* node = m_sheet->GetSetupServer();
    m_tryTask.start([node](std::stop_token) { return node && ConnectServer(node, 1) != 0; }, this,
                    [this](bool connected) { restartTried(connected); });
}

void CServerSetupWizard02::restartTried(bool connected) {
    // The counter rises only on a failure. With the default periods the first try comes 6 seconds
    // after the account was added, and each later one 6 seconds after the previous failure was
    // reported, not after that try began.
    if (!connected && ++m_failedTries < kRestartTries) {
        setStatus(QString::fromStdString(restartWaitText(
                      setupText(fax::strid::SETUP_RESTARTING).toStdString(), m_failedTries)),
                  false);
        m_restartTimer->start(CLocalSetupDlg::timings().restartSpacing);
        return;
    }
    setStatus(setupText(connected ? fax::strid::RESTART_DONE : fax::strid::RESTART_FAILED), false);
    // After the last failed try this stays false, so validatePage keeps the user here, but the
    // button works again for another attempt.
    m_restarted = connected;
    emit completeChanged();
    if (m_progress)
        m_progress->setValue(100);
    m_busy = false;
    if (m_configure)
        m_configure->setEnabled(true);
}

bool CServerSetupWizard02::validatePage() {
    if (!m_restarted)
        return false;
    if (m_browser && m_browser->isChecked())
        QDesktopServices::openUrl(QUrl("http://" + dotted(m_address)));
    return true;
}

// ---- CServerSetupWizard_Dial: the telephone settings

CServerSetupWizard_Dial::CServerSetupWizard_Dial(LOCAL_SETUP_DATA* data, CLocalSetupDlg* sheet)
    : CLocalSetupPage(PAGE_TELEPHONE, data, sheet) {
    setTitle(setupText(fax::strid::SETUP_NEW_SERVER_TITLE));
    setSubTitle(setupText(fax::strid::SETUP_NEW_SERVER_SUBTITLE));
    m_longDistance = replaceResControl<CDailEdit, QLineEdit>(m_form, 5258);
    m_international = replaceResControl<CDailEdit, QLineEdit>(m_form, 5240);
    m_country = control<QLineEdit>(5216);
    m_area = control<QLineEdit>(5208);
    m_extension = control<QLineEdit>(5330);
    m_identifier = control<QLineEdit>(5254);
    m_number = control<QLineEdit>(5223);
    m_ports = control<QComboBox>(5188);
    // The ten boxes have consecutive ids, so digit 7 is control 5125.
    for (unsigned d = 0; d < 10; ++d)
        m_digits[d] = control<QCheckBox>(5118 + d);
    if (m_ports)
        connect(m_ports, &QComboBox::currentIndexChanged, this,
                [this](int index) { portChosen(index); });
}

CServerSetupWizard_Dial::~CServerSetupWizard_Dial() = default;

// Forgets the previous configuration and loads that of the current server in the worker. Without a
// server the page stays without a configuration, and validatePage lets it pass with nothing to
// save.
void CServerSetupWizard_Dial::activate() {
    if (m_ports) {
        // Clearing would otherwise signal index -1, and portChosen would write the old texts into
        // the old configuration, which is still set at this point.
        const QSignalBlocker block(m_ports);
        m_ports->clear();
    }
    m_config = nullptr;
    m_saved = false;
    m_server = m_sheet->GetSetupServer();
    if (!m_server)
        return;
    m_loading = true;
    emit completeChanged();
    struct Loaded {
        bool ok = false;
        IFaxHost::GLOBAL_PARAM* configuration = nullptr;
    };
    IFaxFolder* server = m_server;
    m_task.start(
        [server](std::stop_token) {
            void* settings = nullptr;
            Loaded l;
            l.ok = LoadServerConfig(server, &settings) != 0 && settings;
            l.configuration = static_cast<IFaxHost::GLOBAL_PARAM*>(settings);
            return l;
        },
        this, [this](const Loaded& l) { loaded(l.ok, l.configuration); });
}

// Fills the page from the loaded configuration. On failure m_config stays null and the wizard
// returns to the page shown before.
void CServerSetupWizard_Dial::loaded(bool ok, IFaxHost::GLOBAL_PARAM* configuration) {
    m_loading = false;
    emit completeChanged();
    if (!ok) {
        ShowLastFaxError();
        m_sheet->refuseActivation();
        return;
    }
    m_config = configuration;
    auto show = [](QLineEdit* edit, const std::string& value) {
        if (edit)
            edit->setText(QString::fromStdString(value));
    };
    show(m_longDistance, m_config->getLongDistancePrefix());
    show(m_international, m_config->getInternationalPrefix());
    show(m_country, m_config->getCountryCode());
    show(m_area, m_config->getAreaCode());
    show(m_extension, m_config->getPhoneLen());
    m_currentPort = 0;
    if (m_ports) {
        // Adding the first entry selects it. Unblocked, that signal would make portChosen store
        // the fields' leftover text into port 0 before its real values were shown.
        const QSignalBlocker block(m_ports);
        // A null port still gets an entry, with an empty caption, so that a combo index is also
        // the index into ports.
        for (IFaxHost::PORT_PARAM* port : m_config->ports)
            m_ports->addItem(QString::fromStdString(port ? port->getPortCaption() : ""));
        if (m_ports->count() > 0)
            m_ports->setCurrentIndex(0);
        m_ports->setEnabled(m_config->ports.size() >= 2);
    }
    showPort();
    const FollowDigits digits = followDigits(m_config->getAreaDistCode());
    for (std::size_t d = 0; d < digits.size(); ++d)
        if (m_digits[d])
            m_digits[d]->setChecked(digits[d]);
}

// Writes the two port fields into the loaded configuration in memory; nothing reaches the
// appliance before validatePage. An index out of range or a null port is skipped.
void CServerSetupWizard_Dial::storePort() {
    if (!m_config || m_currentPort < 0 ||
        static_cast<std::size_t>(m_currentPort) >= m_config->ports.size())
        return;
    IFaxHost::PORT_PARAM* port = m_config->ports[static_cast<std::size_t>(m_currentPort)];
    if (!port)
        return;
    if (m_identifier)
        port->setLocalIdentifier(m_identifier->text().toStdString());
    if (m_number)
        port->setFaxNumber(m_number->text().toStdString());
}

void CServerSetupWizard_Dial::showPort() {
    IFaxHost::PORT_PARAM* port = nullptr;
    if (m_config && m_currentPort >= 0 &&
        static_cast<std::size_t>(m_currentPort) < m_config->ports.size())
        port = m_config->ports[static_cast<std::size_t>(m_currentPort)];
    if (m_identifier)
        m_identifier->setText(port ? QString::fromStdString(port->getLocalIdentifier()) : "");
    if (m_number)
        m_number->setText(port ? QString::fromStdString(port->getFaxNumber()) : "");
}

void CServerSetupWizard_Dial::portChosen(int index) {
    if (!m_config)
        return;
    // The order matters: going from port 0 to 1, the texts must land in ports[0] before
    // m_currentPort becomes 1, and only then may ports[1] fill the fields.
    storePort();
    m_currentPort = index;
    showPort();
}

// Starts the save and finishes the wizard from its callback instead of by its return value.
bool CServerSetupWizard_Dial::validatePage() {
    if (m_saved || !m_config)
        return true;
    if (m_loading || m_saving)
        return false;
    // The port on display has not been stored yet, since portChosen stores a port only when
    // another one is chosen.
    storePort();
    auto value = [](QLineEdit* edit) { return edit ? edit->text().toStdString() : std::string(); };
    m_config->setLongDistancePrefix(value(m_longDistance));
    m_config->setInternationalPrefix(value(m_international));
    m_config->setCountryCode(value(m_country));
    m_config->setAreaCode(value(m_area));
    m_config->setPhoneLen(value(m_extension));
    FollowDigits digits{};
    for (std::size_t d = 0; d < digits.size(); ++d)
        digits[d] = m_digits[d] && m_digits[d]->isChecked();
    // Reads the area code back from the configuration, so it has to follow setAreaCode; earlier it
    // would combine the digits with the old code.
    m_config->setAreaDistCode(followValue(m_config->getAreaCode(), digits));
    m_saving = true;
    emit completeChanged();
    // Saving is given only the server, so every change must already be in the loaded configuration
    // when the task starts.
    IFaxFolder* server = m_server;
    m_task.start([server](std::stop_token) { return SaveServerConfig(server) != 0; }, this,
                 [this](bool ok) {
                     m_saving = false;
                     if (!ok)
                         ShowLastFaxError();
                     // The wizard finishes whether the appliance took the settings or not.
                     m_saved = true;
                     emit completeChanged();
                     m_sheet->accept();
                 });
    // Holds the page while the save runs; the callback closes the wizard through accept. By then
    // m_saved is set, so a further validation passes without saving twice.
    return false;
}
