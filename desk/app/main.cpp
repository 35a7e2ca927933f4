// FaxDesk: the desktop fax client.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QSocketNotifier>

#include <csignal>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

#include "desk/addressbook/faxdialframe.h"
#include "desk/addressbook/users/userframe.h"
#include "desk/app/orvexdeskapp.h"
#include "desk/appliance/maintenance/serverupgradesheet.h"
#include "desk/appliance/setup/localsetupdlg.h"
#include "desk/appliance/tftp/sheettftp.h"
#include "desk/compose/drafteditframe.h"
#include "desk/compose/faxinfosheets.h"
#include "desk/compose/faxrulesheet.h"
#include "desk/compose/localoptionsheet.h"
#include "desk/compose/sendsheet.h"
#include "desk/frame/mainframe.h"
#include "desk/framework/qtresources.h"
#include "desk/libraries/faxfactories.h"
#include "desk/viewer/fax/faxledgerbrowser.h"
#include "desk/viewer/fax/faxopeners.h"
#include "desk/viewer/stamps/stampmanageframe.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "vault/faxvaulthelper.h"

namespace {

// End 1 is written by the signal handler, end 0 is watched by the event loop.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls are not allowed; write is async-signal-safe, so one byte
// passes the request on to the event loop.
void onTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = write(g_signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT close the main window, so the session ends in order (settings saved,
// server sessions closed) as when the user quits.
void closeOnTerminate(COrvexDeskApp& app) {
    // Without the pair no handler is installed and both signals keep the action they had.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [&app, notifier] {
        char byte;
        [[maybe_unused]] const auto got = read(g_signalPipe[0], &byte, 1);
        // One signal is enough: further ones still write a byte but start no second close.
        notifier->setEnabled(false);
        if (CMainFrame* frame = app.mainFrame())
            frame->close();
        else
            QApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, when the pair and the notifier are ready for the handler's byte.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Spans just the QApplication constructor, which on Unix sets the process locale from the
    // environment; keep the creation before it and the reset right after.
    auto timeLocale = std::make_unique<ClientTimeLocale>();
    QApplication application(argc, argv);
    timeLocale.reset();
    // Declared after the QApplication, so it is destroyed first, while Qt still works.
    COrvexDeskApp app;
    closeOnTerminate(app);
    // The links come before InitInstance, whose makeTemplates asks for the window rooms'
    // templates; a room it finds unlinked gets a placeholder that makes no documents.
    LinkLocalStore();
    LinkArchiveLibrary();
    LinkSendSheet();
    LinkFaxProperties();
    LinkLocalOptions();
    LinkRuleWizard();
    LinkTftpSettings();
    LinkServerMaintenance();
    LinkAccountSetup();
    // Handed over as a getter because no template exists yet; this one is made at its first
    // request.
    LinkUserAdmin([&app] { return app.getUserAdminTemplate(); });
    LinkDraftEditor([&app] { return app.getDraftTemplate(); });
    LinkFaxViewer({[&app] { return app.getPreviewTemplate(); },
                   [&app] { return app.getFaxEditTemplate(); },
                   [&app] { return app.getFaxScanTemplate(); }});
    LinkArchiveBrowser([&app] { return app.getArchiveBrowserTemplate(); });
    LinkStampLibrary([&app] { return app.getStampTemplate(); });
    LinkAddressBook([&app] { return app.getLocalAddressBookTemplate(); },
                    [&app] { return app.getServerAddressBookTemplate(); });
    FaxVaultHelper::setLocateFile([](const std::string& missing, std::string* chosen) {
        // The filter's first part is the file kind with its pattern.
        const QString filter =
            QString::fromStdString(fax::platform::loadString(fax::strid::STORE_FILE_FILTER))
                .section('|', 0, 0)
                .trimmed();
        const QString path = QFileDialog::getOpenFileName(
            QApplication::activeWindow(),
            QString::fromStdString(fax::platform::loadString(fax::strid::STORE_FILE_MISSING)),
            QString::fromStdString(missing), filter);
        *chosen = path.toStdString();
        // Cancelling the dialog gives an empty path, so the caller gets false and an emptied
        // chosen.
        return !path.isEmpty();
    });
    // False also comes when another instance holds the lock; that exits with 0, while startFailed
    // marks the starts that exit with 1.
    if (!app.InitInstance(argc, argv, QDir::currentPath().toStdString()))
        return app.startFailed() ? 1 : 0;
    const int code = QApplication::exec();
    // Runs while the QApplication still exists, as it delivers the pending deletions of frames,
    // and hands the code back unchanged.
    return app.ExitInstance(code);
}
