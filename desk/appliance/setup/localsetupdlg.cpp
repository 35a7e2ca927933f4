/*
 * Runs the account setup wizard, which leads from a task page to the account list, the server
 * login or the appliance's network and telephone pages. The pages share one LOCAL_SETUP_DATA owned
 * by the dialog, holding the task and the server node being worked on. The dialog calls a page's
 * activate on arrival in either direction, except while goBack steps over pages or a page refuses
 * its activation. The login page searches for appliances through CFinderWatch, stores the account
 * and tests it in a background task. begin has to run before the window can appear, because
 * setVisible ignores requests to show it until then.
 */
#include "desk/appliance/setup/localsetupdlg.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMovie>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>

#include "desk/appliance/setup/serversetupwizard.h"
#include "desk/controls/inputcontrols.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/windowlinks.h"
#include "desk/libraries/faxfactories.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxfolder.h"
#include "ifaxnetworkconfig.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

using namespace fax::setup;

namespace {

// These three are shared by every wizard in the process and are changed through the dialog's
// static setters.
SetupTimings g_timings;
// Borrowed. While it is null, networkConfig asks the configuration factory.
IFaxNetworkConfig* g_network = nullptr;
int g_setupPort = kDefaultPort;

constexpr unsigned kWatermark = 2012;
constexpr unsigned kHeaderBitmap = 2004;
constexpr unsigned kSearchAnimation = 2101;

QString pageText(unsigned id) {
    return resString(id);
}

IFaxFolder* serverRoot() {
    return GetServerFactoryFolder();
}

// No server tree counts as no servers, which disables the second task.
int serverCount() {
    IFaxFolder* root = serverRoot();
    return root ? root->getChildCount() : 0;
}

// The search animation of OrvexRes, played from memory.
QMovie* searchMovie(QObject* parent) {
    const std::string bytes = fax::platform::loadResource("IMAGE", kSearchAnimation);
    if (bytes.empty())
        return nullptr;
    // The movie reads from the buffer while it plays, so both belong to parent and live equally
    // long. setData copies the bytes, so the local string may go.
    auto* buffer = new QBuffer(parent);
    buffer->setData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    buffer->open(QIODevice::ReadOnly);
    auto* movie = new QMovie(buffer, QByteArray(), parent);
    // Keeps the decoded frames, so later loops do not read the buffer again.
    movie->setCacheMode(QMovie::CacheAll);
    return movie;
}

}  // namespace

// ---- CFinderWatch

CFinderWatch& CFinderWatch::instance() {
    // Kept to the end of the process: the finder, which outlives every page, holds it.
    static CFinderWatch* watch = new CFinderWatch;
    return *watch;
}

// Parks the receiver without touching the watch in progress; watchSocket takes it over. It
// therefore has to be called before the finder is started.
void CFinderWatch::setReceiver(QObject* owner, std::function<bool()> ready) {
    m_nextOwner = owner;
    m_nextReady = std::move(ready);
}

// Watches one socket at a time: the previous notifier goes first, then the parked receiver becomes
// the active one. If there is no receiver, or it returns false, the notifier turns itself off.
void CFinderWatch::watchSocket(int descriptor, unsigned) {
    unwatchSocket(descriptor);
    m_owner = m_nextOwner;
    m_ready = m_nextReady;
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read);
    // The notifier is also the context object, so deleting it ends the connection and the lambda
    // that uses it.
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, notifier] {
        // A datagram nobody reads would be announced again at once.
        if (!m_owner || !m_ready || !m_ready())
            notifier->setEnabled(false);
    });
    m_notifier = notifier;
}

void CFinderWatch::unwatchSocket(int) {
    // Never called from the notifier's own signal: the readers do not start the finder.
    delete m_notifier.data();
    m_notifier = nullptr;
}

// ---- CLocalSetupPage

CLocalSetupPage::CLocalSetupPage(int formId, LOCAL_SETUP_DATA* data, CLocalSetupDlg* sheet)
    : m_data(data), m_sheet(sheet) {
    // The page id doubles as the number of the resource form.
    m_form = resPageForm(static_cast<unsigned>(formId), this);
}

// ---- CLocalSetupWizard00: the task

CLocalSetupWizard00::CLocalSetupWizard00(LOCAL_SETUP_DATA* data, CLocalSetupDlg* sheet)
    : CLocalSetupPage(PAGE_TASK, data, sheet) {
    // The index in this array is the number that taskChoice and taskRadioShown work with.
    const unsigned ids[3] = {5434, 5435, 5436};
    for (int i = 0; i < 3; ++i)
        m_radios[i] = control<QRadioButton>(ids[i]);
    // The default until the page is activated; activate moves the choice if there is no server to
    // work on.
    if (m_radios[1])
        m_radios[1]->setChecked(true);
}

int CLocalSetupWizard00::radio() const {
    for (int i = 0; i < 3; ++i)
        if (m_radios[i] && m_radios[i]->isChecked())
            return i;
    // The same default as in the constructor, for a form in which no radio is checked.
    return 1;
}

// Runs on each arrival, since accounts may have been added or removed on other pages. The second
// task needs a server, so with none its radio is disabled and taskRadioShown decides which one is
// checked.
void CLocalSetupWizard00::activate() {
    const int servers = serverCount();
    if (m_radios[1])
        m_radios[1]->setEnabled(servers > 0);
    const int shown = taskRadioShown(radio(), servers);
    if (m_radios[shown])
        m_radios[shown]->setChecked(true);
}

// A jump set by begin overrides the radios for that one step.
int CLocalSetupWizard00::nextId() const {
    return m_jump != 0 ? m_jump : taskChoice(radio()).page;
}

bool CLocalSetupWizard00::validatePage() {
    // During a jump begin has already stored the task, and the radio's task must not replace it.
    if (m_jump == 0)
        m_data->task = taskChoice(radio()).task;
    return true;
}

// ---- CLocalSetupWizard10: the account list

CLocalSetupWizard10::CLocalSetupWizard10(LOCAL_SETUP_DATA* data, CLocalSetupDlg* sheet)
    : CLocalSetupPage(PAGE_ACCOUNTS, data, sheet) {
    setTitle(pageText(fax::strid::SETUP_CAPTION));
    setSubTitle(pageText(fax::strid::SETUP_ACCOUNTS_SUBTITLE));
    m_list = control<QListWidget>(5379);
    m_change = control<QAbstractButton>(5064);
    m_remove = control<QAbstractButton>(5049);
    m_up = control<QAbstractButton>(5089);
    m_down = control<QAbstractButton>(5054);
    if (m_list)
        connect(m_list, &QListWidget::currentRowChanged, this, [this] { setButtons(); });
    if (m_change)
        connect(m_change, &QAbstractButton::clicked, this, [this] { change(); });
    if (m_remove)
        connect(m_remove, &QAbstractButton::clicked, this, [this] { remove(); });
    if (m_up)
        connect(m_up, &QAbstractButton::clicked, this, [this] { move(true); });
    if (m_down)
        connect(m_down, &QAbstractButton::clicked, this, [this] { move(false); });
}

void CLocalSetupWizard10::activate() {
    fill();
}

// Returning -1 makes this a last page with Finish. The way to the login page exists only while
// change is pressing Next.
int CLocalSetupWizard10::nextId() const {
    return m_changing ? PAGE_LOGIN : -1;
}

// Rebuilds the list from the server tree and selects the node in m_data->server, or the first row
// if that node is not there.
void CLocalSetupWizard10::fill() {
    if (!m_list)
        return;
    // Clearing and filling would report row changes for a half-built list; setButtons runs once at
    // the end instead.
    const QSignalBlocker block(m_list);
    m_list->clear();
    int selectedRow = 0;
    if (IFaxFolder* root = serverRoot()) {
        const int count = root->getChildCount();
        for (int i = 0; i < count; ++i) {
            IFaxFolder* node = root->getChild(static_cast<unsigned>(i));
            auto* item =
                new QListWidgetItem(QString::fromStdString(node ? node->getCaption() : ""));
            // The item carries the bare node pointer, which is good only as long as the tree keeps
            // the node. This is why the list is refilled after a removal.
            item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
            m_list->addItem(item);
            if (node && node == m_data->server)
                selectedRow = i;
        }
    }
    if (m_list->count() > 0)
        m_list->setCurrentRow(selectedRow);
    setButtons();
}

void CLocalSetupWizard10::setButtons() {
    // No list or no selection is passed on as row -1.
    const AccountListButtons b =
        accountListButtons(m_list ? m_list->count() : 0, m_list ? m_list->currentRow() : -1);
    for (auto [button, on] : {std::pair{m_change, b.change}, std::pair{m_remove, b.remove},
                              std::pair{m_up, b.up}, std::pair{m_down, b.down}})
        if (button)
            button->setEnabled(on);
}

IFaxFolder* CLocalSetupWizard10::selected() const {
    const QListWidgetItem* item = m_list ? m_list->currentItem() : nullptr;
    return item ? reinterpret_cast<IFaxFolder*>(item->data(Qt::UserRole).value<quintptr>())
                : nullptr;
}

// The login page shows the account of m_data->server, so the node is stored before the step. The
// flag is up just for the call, as nextId is asked inside it.
void CLocalSetupWizard10::change() {
    IFaxFolder* node = selected();
    if (!node)
        return;
    m_data->server = node;
    m_changing = true;
    m_sheet->pressNext();
    m_changing = false;
}

void CLocalSetupWizard10::remove() {
    IFaxFolder* node = selected();
    if (!node)
        return;
    if (!DeleteFolder(node, 0))
        ShowLastFaxError();
    IFaxFolder* root = serverRoot();
    // The shared pointer may name the node just deleted, so it is set to the first remaining
    // server, or to null if none is left. This also runs after a failed deletion.
    m_data->server = root && root->getChildCount() > 0 ? root->getChild(0) : nullptr;
    fill();
}

void CLocalSetupWizard10::move(bool up) {
    IFaxFolder* node = selected();
    if (!node)
        return;
    // Lets fill find the moved node and select it in its new row.
    m_data->server = node;
    if (up)
        MoveFolderUp(node);
    else
        MoveFolderDown(node);
    fill();
}

// ---- CLocalSetupWizard11: the server login

CLocalSetupWizard11::CLocalSetupWizard11(LOCAL_SETUP_DATA* data, CLocalSetupDlg* sheet)
    : CLocalSetupPage(PAGE_LOGIN, data, sheet) {
    setTitle(pageText(fax::strid::SETUP_LOGIN_TITLE));
    setSubTitle(pageText(fax::strid::SETUP_LOGIN_SUBTITLE));
    m_adapters = control<QComboBox>(5171);
    m_port = control<QLineEdit>(5316);
    m_login = control<QLineEdit>(5345);
    m_password = control<QLineEdit>(5295);
    m_displayName = control<QLineEdit>(5347);
    m_remember = control<QCheckBox>(5158);
    m_search = control<QAbstractButton>(5059);
    m_test = control<QAbstractButton>(5088);
    m_animation = control<QLabel>(5011);
    m_status = control<QLabel>(5531);
    // The host list keeps each found appliance's port.
    m_host = replaceResControl<CFaxComboBox, QComboBox>(m_form, 5346);
    if (m_host) {
        m_host->setEditable(true);
        // Enter must not turn typed text into a list item: such an item would have no port, and
        // hostChosen would then show 0.
        m_host->setInsertPolicy(QComboBox::NoInsert);
        connect(m_host, &QComboBox::currentIndexChanged, this,
                [this](int index) { hostChosen(index); });
    }
    if (m_port)
        m_port->setValidator(new QIntValidator(0, 65535, m_port));
    if (m_adapters)
        CLocalSetupDlg::fillAdapters(m_adapters, m_adapterIds);
    // Without the animation resource the search works the same, just with an empty label.
    if (m_animation) {
        m_movie = searchMovie(this);
        if (m_movie)
            m_animation->setMovie(m_movie);
        m_animation->hide();
    }
    // A repeating timer; searchTick stops it on its second tick.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { searchTick(); });
    if (m_search)
        connect(m_search, &QAbstractButton::clicked, this, [this] { search(); });
    if (m_test)
        connect(m_test, &QAbstractButton::clicked, this, [this] { test(); });
}

CLocalSetupWizard11::~CLocalSetupWizard11() = default;

void CLocalSetupWizard11::setStatus(const QString& status) {
    if (m_status)
        m_status->setText(status);
}

// Runs on each arrival. A new account starts with empty fields and the default port, while other
// tasks show the stored account.
void CLocalSetupWizard11::activate() {
    m_found.clear();
    // A copy of its own, because ApplyAccount changes it to TASK_CHANGE after adding a server
    // while m_data->task keeps the user's choice.
    m_task = m_data->task;
    if (m_task != TASK_ACCESS) {
        showAccount();
    } else {
        if (m_host)
            m_host->setEditText({});
        for (QLineEdit* edit : {m_login, m_password, m_displayName})
            if (edit)
                edit->clear();
        if (m_port)
            m_port->setText(QString::number(kDefaultPort));
        if (m_remember)
            m_remember->setChecked(false);
    }
    setStatus({});
}

// Leaves the fields as they are when there is no server or it has no connection settings.
void CLocalSetupWizard11::showAccount() {
    IFaxConnectConfig* config =
        m_data->server ? FaxHostHelper::getConnectConifg(m_data->server) : nullptr;
    if (!config)
        return;
    IFaxConnectConfig::ACCOUNT_DATA account;
    config->getAccountData(account);
    // Sets the text without selecting an item, so hostChosen does not run and the port comes from
    // the account.
    if (m_host)
        m_host->setEditText(QString::fromStdString(account.host));
    if (m_port)
        m_port->setText(QString::number(account.port));
    if (m_login)
        m_login->setText(QString::fromStdString(account.login));
    if (m_displayName)
        m_displayName->setText(QString::fromStdString(account.hostDisplayName));
    if (m_password)
        m_password->setText(QString::fromStdString(account.password));
    if (m_remember)
        m_remember->setChecked(account.remember);
}

// Starts a search from the chosen network adapter. Found hosts arrive through readAnnouncement
// while the timer runs; until it ends, Back, Search and leaving by Next are blocked.
void CLocalSetupWizard11::search() {
    m_found.clear();
    if (m_host) {
        // Clearing the list would also clear what the user typed, so the text is saved and put
        // back, with the list's signals held.
        const QString typed = m_host->currentText();
        const QSignalBlocker block(m_host);
        m_host->clear();
        m_host->setEditText(typed);
    }
    CLocalSetupDlg::AdapterDetails adapter;
    if (!CLocalSetupDlg::adapterDetails(m_adapters, &adapter))
        return;  // without the connection's address there is nothing to search from
    // The address is in network byte order. The bytes 192, 168, 0, 5 become 0xC0A80005 after
    // ntohl, whatever the machine's own order is.
    const std::string local = dottedAddress(ntohl(adapter.address));
    IFaxHost::IServerFinder* finder = FaxHostHelper::getServerFinder();
    if (!finder)
        return;
    // Has to come before start, as the watch takes over the parked receiver when the finder hands
    // it a socket.
    CFinderWatch::instance().setReceiver(this, [this] { return readAnnouncement(); });
    finder->start(&CFinderWatch::instance(), local);
    m_searching = true;
    emit completeChanged();
    // Done after completeChanged, on which the wizard sets its buttons anew and would enable Back
    // again.
    if (QAbstractButton* back = wizard() ? wizard()->button(QWizard::BackButton) : nullptr)
        back->setEnabled(false);
    if (m_search)
        m_search->setEnabled(false);
    finder->ping();
    if (m_animation) {
        m_animation->show();
        if (m_movie)
            m_movie->start();
    }
    // The search lasts two timer intervals, with one ping now and one after the first.
    m_ticks = 0;
    m_timer->start(CLocalSetupDlg::timings().searchTick);
}

// The first tick repeats the ping and lets the timer run on; the second ends the search. The
// socket watch is not ended here, so a late answer can still reach the list.
void CLocalSetupWizard11::searchTick() {
    ++m_ticks;
    if (m_ticks == 1) {
        if (IFaxHost::IServerFinder* finder = FaxHostHelper::getServerFinder())
            finder->ping();
        return;
    }
    m_timer->stop();
    if (m_movie)
        m_movie->stop();
    if (m_animation)
        m_animation->hide();
    m_searching = false;
    // Makes the wizard weigh its buttons again, which also brings Back into use.
    emit completeChanged();
    if (m_search)
        m_search->setEnabled(true);
}

// Takes one announcement from the finder. An empty host or one already found changes nothing. Each
// path returns true, so the watch stays on for the next datagram.
bool CLocalSetupWizard11::readAnnouncement() {
    IFaxHost::IServerFinder* finder = FaxHostHelper::getServerFinder();
    std::string host;
    std::string port;
    if (!finder || !finder->readAnnouncement(host, port) || host.empty())
        return true;
    if (!m_found.add(host, port) || !m_host)
        return true;
    const int value = CFoundAppliances::portValue(port);
    m_host->addItem(QString::fromStdString(host), value);
    // The latest host found becomes the current one and replaces the text in the field.
    m_host->setCurrentIndex(m_host->count() - 1);
    if (m_port)
        m_port->setText(QString::number(value));
    return true;
}

void CLocalSetupWizard11::hostChosen(int index) {
    // The index is -1 when the list has no current item; the port then stays.
    if (index >= 0 && m_host && m_port)
        m_port->setText(QString::number(m_host->itemData(index).toInt()));
}

// Checks the typed account and stores it; both Next and Test come through here. False keeps the
// user on the page: bad input, an account that already exists, or a server that could not be
// added.
bool CLocalSetupWizard11::ApplyAccount() {
    TypedAccount typed;
    typed.host = m_host ? m_host->currentText().toStdString() : std::string();
    typed.login = m_login ? m_login->text().toStdString() : std::string();
    typed.password = m_password ? m_password->text().toStdString() : std::string();
    typed.displayName = m_displayName ? m_displayName->text().toStdString() : std::string();
    // Text that is not a number, an empty field included, reads as 0 and goes to checkAccount like
    // that.
    typed.port = m_port ? m_port->text().toInt() : kDefaultPort;
    typed.remember = m_remember && m_remember->isChecked();
    // The result is the string id of the message to show, or 0 when the input passes.
    if (const unsigned message = checkAccount(typed)) {
        setStatus(pageText(message));
        return false;
    }
    if (m_task != TASK_ACCESS) {
        IFaxConnectConfig* config =
            m_data->server ? FaxHostHelper::getConnectConifg(m_data->server) : nullptr;
        if (!config || !config->setAccountData(accountData(typed)))
            ShowLastFaxError();
        return true;
    }
    // A new account is compared with each existing server before anything is added, so a refusal
    // leaves the tree unchanged.
    if (IFaxFolder* root = serverRoot()) {
        const int count = root->getChildCount();
        for (int i = 0; i < count; ++i) {
            IFaxConnectConfig* config =
                FaxHostHelper::getConnectConifg(root->getChild(static_cast<unsigned>(i)));
            if (!config)
                continue;
            IFaxConnectConfig::ACCOUNT_DATA existing;
            config->getAccountData(existing);
            if (sameAccount(existing, typed)) {
                ShowFaxError(pageText(fax::strid::SETUP_ACCOUNT_EXISTS).toStdString());
                return false;
            }
        }
    }
    IFaxConnectConfig::ACCOUNT_DATA data = accountData(typed);
    IFaxFolder* node = nullptr;
    if (!AddServerFolder(&data, &node) || !node) {
        ShowLastFaxError();
        return false;
    }
    // From here on the page edits the node just added. Without this, Next after a Test would come
    // through here as a new account and find its own server as the duplicate.
    m_data->server = node;
    m_task = TASK_CHANGE;
    return true;
}

// Stores the account first, because the connection is made on the server node and not from the
// fields.
void CLocalSetupWizard11::test() {
    if (m_testing || !ApplyAccount())
        return;
    IFaxFolder* node = m_data->server;
    // Blocks a second test and makes validatePage refuse Next until the result is back.
    m_testing = true;
    if (m_test)
        m_test->setEnabled(false);
    emit completeChanged();
    struct Tested {
        bool ok = false;
        std::string error;
    };
    // The first function gets just the node and touches no widget, as it works in the background.
    // Its result goes to the second one, which updates the page.
    m_testTask.start(
        [node](std::stop_token) {
            Tested t;
            // Both calls have to succeed; if the first fails the second is not made, and the error
            // text is read right after the failure.
            t.ok = ConnectServer(node, 1) && ConnectServer(node, 0);
            if (!t.ok)
                GetLastFaxErrorText(t.error);
            return t;
        },
        this,
        [this](const Tested& t) {
            m_testing = false;
            if (m_test)
                m_test->setEnabled(true);
            emit completeChanged();
            setStatus(t.ok ? pageText(fax::strid::SETUP_CONNECTED)
                           : QString::fromStdString(t.error));
            // What the account keeps (trimmed; a password not remembered stays for the session).
            IFaxConnectConfig* config =
                m_data->server ? FaxHostHelper::getConnectConifg(m_data->server) : nullptr;
            if (!config)
                return;
            IFaxConnectConfig::ACCOUNT_DATA account;
            config->getAccountData(account);
            if (m_login)
                m_login->setText(QString::fromStdString(account.login));
            if (m_password)
                m_password->setText(QString::fromStdString(account.password));
        });
}

bool CLocalSetupWizard11::validatePage() {
    // Leaving now would change the account under a running search or test.
    if (m_searching || m_testing)
        return false;
    return ApplyAccount();
}

// ---- CLocalSetupDlg

CLocalSetupDlg::CLocalSetupDlg(int mode, QWidget* parent)
    : QWizard(parent), m_mode(mode), m_data(std::make_unique<LOCAL_SETUP_DATA>()) {
    setWindowTitle(pageText(fax::strid::SETUP_CAPTION));
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setPixmap(QWizard::LogoPixmap, resBitmap(kHeaderBitmap));
    // The pages keep a plain pointer to the shared data, which the dialog creates before them.
    m_page00 = new CLocalSetupWizard00(m_data.get(), this);
    // The watermark belongs to the welcome page, which has no header.
    m_page00->setPixmap(QWizard::WatermarkPixmap, resBitmap(kWatermark));
    m_page10 = new CLocalSetupWizard10(m_data.get(), this);
    m_page11 = new CLocalSetupWizard11(m_data.get(), this);
    m_page02 = new CServerSetupWizard02(m_data.get(), this);
    m_pageDial = new CServerSetupWizard_Dial(m_data.get(), this);
    setPage(PAGE_TASK, m_page00);
    setPage(PAGE_ACCOUNTS, m_page10);
    setPage(PAGE_LOGIN, m_page11);
    setPage(PAGE_NETWORK, m_page02);
    setPage(PAGE_TELEPHONE, m_pageDial);
    // Named explicitly, since QWizard would otherwise start on the lowest page id.
    setStartId(PAGE_TASK);
    connect(this, &QWizard::currentIdChanged, this, [this](int id) { pageShown(id); });
    // Back leads where the page says, not always to the page before.
    if (QAbstractButton* back = button(QWizard::BackButton)) {
        // Removes QWizard's own connection; with both in place one click would go back twice.
        disconnect(back, &QAbstractButton::clicked, this, nullptr);
        connect(back, &QAbstractButton::clicked, this, [this] { goBack(); });
    }
}

CLocalSetupDlg::~CLocalSetupDlg() = default;

void CLocalSetupDlg::setTimings(const SetupTimings& timings) {
    g_timings = timings;
}

const SetupTimings& CLocalSetupDlg::timings() {
    return g_timings;
}

void CLocalSetupDlg::setNetworkConfig(IFaxNetworkConfig* config) {
    g_network = config;
}

// A configuration set by setNetworkConfig comes before the factory's. The result is null when
// there is neither.
IFaxNetworkConfig* CLocalSetupDlg::networkConfig() {
    if (g_network)
        return g_network;
    IConfigFactory* factory = GetConfigFactory();
    return factory ? factory->getNetworkConfig() : nullptr;
}

// Keeps the order of getAdapters, because adapterDetails passes the combo box index back as the
// adapter's number.
void CLocalSetupDlg::fillAdapters(QComboBox* adapters, std::vector<std::string>& ids) {
    std::vector<std::string> names;
    if (IFaxNetworkConfig* network = networkConfig())
        network->getAdapters(names, ids);
    for (const std::string& name : names)
        adapters->addItem(QString::fromStdString(name));
    if (adapters->count() > 0)
        adapters->setCurrentIndex(0);
}

// False without a network configuration, a combo box or a selection; out is to be read only after
// true.
bool CLocalSetupDlg::adapterDetails(const QComboBox* adapters, AdapterDetails* out) {
    IFaxNetworkConfig* network = networkConfig();
    return network && adapters && adapters->currentIndex() >= 0 &&
           network->getAdapterDetails(adapters->currentIndex(), 0, &out->address, &out->broadcast,
                                      &out->mask, out->gateway, out->dns1, out->dns2);
}

void CLocalSetupDlg::setSetupAccountPort(int port) {
    g_setupPort = port;
}

int CLocalSetupDlg::setupAccountPort() {
    return g_setupPort;
}

// A negative id stands for no page. Unlike initializePage, activate runs on the way back too,
// unless the move is marked by m_goingBack.
void CLocalSetupDlg::pageShown(int id) {
    if (m_goingBack || id < 0)
        return;
    if (auto* page = dynamic_cast<CLocalSetupPage*>(this->page(id)))
        page->activate();
}

void CLocalSetupDlg::pressNext() {
    next();
}

// Goes back to the page that backPage names. With task, accounts and login visited and the task
// page as target, back() runs twice and the task page is activated once; the accounts page is
// passed without activation. A target not visited, or the current page itself, gives one ordinary
// step.
void CLocalSetupDlg::goBack() {
    const int target = backPage(currentId(), m_data->task);
    if (!visitedIds().contains(target) || target == currentId()) {
        back();
        return;
    }
    m_goingBack = true;
    // The size check ends the loop on the first page, where back() no longer moves.
    while (currentId() != target && visitedIds().size() > 1)
        back();
    m_goingBack = false;
    pageShown(currentId());
}

// Returns to the page before without activating it, so what it showed and the user's entries stay.
void CLocalSetupDlg::refuseActivation() {
    m_goingBack = true;
    back();
    m_goingBack = false;
}

// Requests to show the window are dropped until begin has chosen the page and the position; hiding
// always passes.
void CLocalSetupDlg::setVisible(bool visible) {
    if (visible && !m_shown)
        return;
    QWizard::setVisible(visible);
}

void CLocalSetupDlg::done(int result) {
    // Finish is reported to the caller as kFinishResult; other results pass unchanged.
    QWizard::done(result == QDialog::Accepted ? kFinishResult : result);
}

int CLocalSetupDlg::run() {
    begin();
    return exec();
}

// Enters the first page, moves on if the mode asks for it, then sizes and places the window. It
// has to precede exec.
void CLocalSetupDlg::begin() {
    restart();
    if (m_mode != 0) {
        // Straight to the login page of a new account; Back leads to the task page.
        m_data->task = TASK_ACCESS;
        // Holds for the next step only. Reset to 0 afterwards, so that the radios decide again
        // once the user has gone back.
        m_page00->jumpTo(PAGE_LOGIN);
        next();
        m_page00->jumpTo(0);
    }
    // The size has to be settled before centring, which uses the window's own rectangle.
    adjustSize();
    // Centres over a visible parent, otherwise on the screen. An area centred at 960, 540 and a
    // window whose own centre is 300, 240 give the position 660, 300.
    const QRect area = parentWidget() && parentWidget()->isVisible()
                           ? parentWidget()->frameGeometry()
                           : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
    m_shown = true;
}

// ---- the window link

void LinkAccountSetup() {
    // The wizard lives on the stack for one modal run, and the caller gets its result code.
    faxWindowLinks().accountSetup = [](QWidget* parent, int mode) {
        CLocalSetupDlg wizard(mode, parent);
        return wizard.run();
    };
}
