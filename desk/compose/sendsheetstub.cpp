#include "desk/compose/sendsheetstub.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "desk/libraries/faxfactories.h"
#include "host/faxhosthelper.h"
#include "ifaxconnectconfig.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"

CFaxSendContext::CFaxSendContext(IFaxFile* record, IFaxFolder* server)
    : m_record(record), m_server(server) {
    IFaxFolder* root = GetServerFactoryFolder();
    const int count = root ? root->getChildCount() : 0;
    for (int i = 0; i < count; ++i) {
        IFaxFolder* node = root->getChild(static_cast<unsigned>(i));
        IFaxConnectConfig* account = node ? FaxHostHelper::getConnectConifg(node) : nullptr;
        if (account && (account->hasRight(IFaxConnectConfig::RIGHT_CREATE_SEND) ||
                        account->hasRight(IFaxConnectConfig::RIGHT_CREATE_FLOW)))
            m_servers.push_back(node);
    }
    if (!m_server && !m_servers.empty())
        m_server = m_servers.front();
}

CFaxSendContext::~CFaxSendContext() = default;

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
    m_attachments << file;
    m_pageFiles << file;
    m_list->addItem(QFileInfo(file).fileName());
}

void CFaxSendSheet::addPageFile(const QString& file) {
    // A page file fills the first attachment still waiting for its pages, else it is appended.
    for (int i = 0; i < m_pageFiles.size(); ++i)
        if (!m_pageFiles[i].endsWith(".oif")) {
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
            record.reset(context->releaseRecord());
            return nullptr;
        }
        auto* sheet = new CFaxSendSheet(context.release(), parent);
        QObject::connect(sheet, &CFaxSendSheet::sheetDone, sheet, std::move(done));
        return sheet;
    };
}
