#include "desk/shell/startpage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "desk/shell/faxfactories.h"
#include "desk/shell/folderimages.h"
#include "desk/shell/qtresources.h"
#include "desk/shell/viewhints.h"
#include "host/link/faxhosthelper.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"
#include "resources/stringids.h"

namespace {
constexpr unsigned kIconProgram = 2115;
}  // namespace

CLocalStartPage::CLocalStartPage(QWidget* parent)
    : CView(parent), m_title(new QLabel(this)), m_details(new QLabel(this)) {
    auto* icon = new QLabel(this);
    icon->setPixmap(resIcon(kIconProgram).pixmap(48, 48));
    QFont big = m_title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_title->setFont(big);
    m_title->setText(resString(fax::strid::CLIENT_NAME));
    m_details->setWordWrap(true);
    m_details->setTextFormat(Qt::PlainText);
    m_details->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(icon);
    layout->addWidget(m_title);
    layout->addSpacing(12);
    layout->addWidget(m_details, 1);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void CLocalStartPage::OnInitialUpdate() {
    showFolder(GetServerFactoryFolder());
}

void CLocalStartPage::OnUpdate(CView*, int hint, const HintObject& object) {
    IFaxFolder* const* folder = std::get_if<IFaxFolder*>(&object);
    if (!folder)
        return;
    if (hint == HINT_SELECTION)
        showFolder(*folder);
    else if (hint == HINT_CHILD_REMOVED && *folder == m_folder)
        showFolder(nullptr);
    else if (hint >= HINT_FOLDER_CHANGED && hint <= HINT_CONTENT_CHANGED && m_folder)
        showFolder(m_folder);
}

void CLocalStartPage::showFolder(IFaxFolder* folder) {
    m_folder = folder;
    if (!folder) {
        m_details->clear();
        return;
    }
    QStringList lines;
    if (folder->getType() == IFaxFolder::TYPE_SERVER_LIST) {
        lines << resString(fax::strid::SERVER_LIST_PANE) +
                     QString(": %1").arg(folder->getChildCount());
        for (int i = 0; i < folder->getChildCount(); ++i)
            if (IFaxFolder* node = folder->getChild(static_cast<unsigned>(i)))
                lines << "  " + QString::fromStdString(node->getCaption());
    } else {
        lines << QString::fromStdString(folder->getCaption());
        if (IFaxConnectConfig* account = FaxHostHelper::getConnectConifg(folder))
            lines << QString::fromStdString(account->getLogin() + "@" + account->getHostName())
                  << resString(account->isLoggedIn() ? fax::strid::WORK_ONLINE
                                                     : fax::strid::WORK_OFFLINE);
    }
    m_details->setText(lines.join('\n'));
}
