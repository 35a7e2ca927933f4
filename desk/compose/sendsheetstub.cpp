/*
 * Builds a send job's context and a small sheet that lists its files. The context fetches the job
 * data from the record, writes the client's limits into it and then gathers the servers that may
 * send. The factory installed by LinkSendSheet depends on that list: it makes a sheet only when
 * the list has an entry, and otherwise hands the record back to its caller. Attached files and
 * their page files sit in two lists that share one index.
 */
#include "desk/compose/sendsheetstub.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/faxfilehelper.h"
#include "desk/libraries/faxfactories.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxconnectconfig.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"
#include "ifaxsendfiledata.h"

CFaxSendContext::CFaxSendContext(IFaxFile* record, IFaxFolder* server, Ownership ownership)
    : m_record(record),
      m_borrowed(ownership == BorrowsRecord),
      m_data(FaxFileHelper::getSendFileProperty(record)),
      m_server(server) {
    IConfigFactory* config = GetConfigFactory();
    IFaxOptionConfig* options = config ? config->getOptionConfig() : nullptr;
    if (m_data && options) {
        IFaxOptionConfig::CFaxSendOptionData defaults;
        options->getSendOptionData(defaults);
        m_data->setMaxDials(defaults.maxDials);
        m_data->setMaxTries(defaults.maxTries);
    }
    collectSendServers();
}

void CFaxSendContext::collectSendServers() {
    m_servers.clear();
    auto maySend = [](IFaxConnectConfig* account) {
        return account && (account->hasRight(IFaxConnectConfig::RIGHT_CREATE_SEND) ||
                           account->hasRight(IFaxConnectConfig::RIGHT_CREATE_FLOW));
    };
    // Three outcomes: a job no longer pending gets at most its own server, any other job gets each
    // server whose account has a send or flow right, and a missing server falls back to the first
    // of those.
    if (m_data && !m_data->isAttachPending()) {
        // A job that already lies on a server keeps its server.
        IFaxConnectConfig* account = getConnectConfig();
        // A server record passes without a rights check, but still needs an account. With no
        // server the account is null, so the list stays empty.
        if (account && (m_record->isServerRecord() || maySend(account)))
            m_servers.push_back(m_server);
        return;
    }
    IFaxFolder* root = GetServerFactoryFolder();
    const int count = root ? root->getChildCount() : 0;
    for (int i = 0; i < count; ++i) {
        IFaxFolder* node = root->getChild(static_cast<unsigned>(i));
        if (node && maySend(FaxHostHelper::getConnectConifg(node)))
            m_servers.push_back(node);
    }
    if (!m_server && !m_servers.empty())
        m_server = m_servers.front();
}

IFaxConnectConfig* CFaxSendContext::getConnectConfig() const {
    return m_server ? FaxHostHelper::getConnectConifg(m_server) : nullptr;
}

bool CFaxSendContext::hasSecureFax() const {
    IFaxConnectConfig* account = getConnectConfig();
    return account && account->hasPlugin(1);
}

CFaxSendContext::~CFaxSendContext() {
    // This body runs before the members are destroyed, so the unique_ptr is already empty when its
    // turn to delete comes.
    if (m_borrowed)
        (void)m_record.release();  // the caller's record
}

CFaxSendSheet::CFaxSendSheet(CFaxSendContext* context, QWidget* parent)
    : QDialog(parent), m_context(context), m_list(new QListWidget(this)) {
    setObjectName("sendSheet");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        hide();
        emit sheetDone();
    });
    resize(420, 260);
}

CFaxSendSheet::~CFaxSendSheet() = default;

void CFaxSendSheet::addAttachment(const QString& file) {
    // The file stands in as its own page file until addPageFile replaces it, which keeps both
    // lists the same length.
    m_attachments << file;
    m_pageFiles << file;
    m_list->addItem(QFileInfo(file).fileName());
}

void CFaxSendSheet::addPageFile(const QString& file) {
    // A page file fills the first attachment still waiting for its pages, else it is appended.
    for (int i = 0; i < m_pageFiles.size(); ++i)
        if (!m_pageFiles[i].endsWith(".oif")) {
            // With page files "a.doc", "b.oif", adding "p.oif" gives "p.oif", "b.oif". The
            // attachment name and the visible row stay "a.doc".
            m_pageFiles[i] = file;
            return;
        }
    m_attachments << file;
    m_pageFiles << file;
    m_list->addItem(QFileInfo(file).fileName());
}

void CFaxSendSheet::loadDraft(IFaxFile* record, const QString& file) {
    m_draftRecord = record;
    m_draftFile = file;
}

void LinkSendSheet() {
    faxWindowLinks().sendSheet = [](std::unique_ptr<IFaxFile>& record, IFaxFolder* server,
                                    QWidget* parent, std::function<void()> done) -> ISendSheet* {
        auto context = std::make_unique<CFaxSendContext>(record.release(), server);
        if (context->getSendServers().empty()) {
            // The record must leave the context before this return destroys it, or the caller
            // would get a deleted record.
            record.reset(context->releaseRecord());
            return nullptr;
        }
        auto* sheet = new CFaxSendSheet(context.release(), parent);
        QObject::connect(sheet, &CFaxSendSheet::sheetDone, sheet, std::move(done));
        return sheet;
    };
}
