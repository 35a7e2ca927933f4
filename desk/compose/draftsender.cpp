/*
 * Turns a draft into one fax file and hands it on: the attachments and then the text are printed,
 * the files the printer reports are joined by the press into a .tif, and that is moved to the
 * spool folder. Printing is asynchronous, so a send starts a print and then waits in a nested
 * event loop until onPrinterEvent stores the file name. The two sides share m_index, m_count,
 * m_pageFiles, m_body and m_loop, which makes the order strict: one print at a time, attachments
 * first, text last. The outer send owns the cleanup, while run does the work and may return early.
 */
#include "desk/compose/draftsender.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTimer>

#include <filesystem>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "desk/libraries/faxfactories.h"
#include "host/faxhosthelper.h"
#include "platform/resourcechain.h"
#include "platform/safefile.h"
#include "print/render/faxrenderhelper.h"
#include "print/render/printfile.h"
#include "resources/stringids.h"

namespace {

// The printer's event may come while the send's caller already went (the editor closed).
class ListenerScope {
public:
    // Holds both pointers without owning them, so the press and the listener must outlive the
    // scope. A null press makes the scope do nothing.
    ListenerScope(IFaxPress* press, IFaxPress::IPrinterListener* listener)
        : m_press(press), m_listener(listener) {
        if (m_press)
            m_press->setListener(listener);
    }
    ~ListenerScope() {
        // Clears the listener only while it is still this one, so that a listener set by somebody
        // else in the meantime stays in place.
        if (m_press && m_press->getListener() == m_listener)
            m_press->setListener(nullptr);
    }
    // A copy would unset the listener when it is destroyed, while the original scope still needs
    // it.
    ListenerScope(const ListenerScope&) = delete;
    ListenerScope& operator=(const ListenerScope&) = delete;

private:
    IFaxPress* m_press;
    IFaxPress::IPrinterListener* m_listener;
};

void removeFile(const std::string& path) {
    // The error_code overload does not throw, so a file that is already gone or locked cannot
    // interrupt the cleanup.
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove(path, ec);
}

}  // namespace

DraftPrintRoad makeDraftPrintRoad() {
    DraftPrintRoad road;
    road.faxPrinter = [] { return chooseFaxPrinter(); };
    road.printFile = [](const std::string& file) { return printByShellVerb(file, nullptr); };
    road.faxPress = [] { return FaxRenderHelper::GetFaxPress("", "", nullptr, 0); };
    road.handOver = [](const std::string& file) {
        return FaxHostHelper::send(file, nullptr, nullptr, nullptr, nullptr) != 0;
    };
    road.freshSpoolName = [] {
        QTemporaryFile file(QString::fromStdString(CFaxAppUtils::getLocalSpoolDir()) +
                            "/draftXXXXXX");
        // The empty file stays on disk after the object is destroyed and so keeps the name taken;
        // the send deletes it at its end.
        file.setAutoRemove(false);
        return file.open() ? file.fileName().toStdString() : std::string();
    };
    road.spoolPath = [](const std::string& name) {
        return CFaxAppUtils::getLocalSpoolDir() + name;
    };
    road.showLastError = [] { ShowLastFaxError(); };
    return road;
}

CDraftSender::CDraftSender(DraftPrintRoad road, int tries, int tryMs, std::function<void()> raise)
    : m_road(std::move(road)), m_tries(tries), m_tryMs(tryMs), m_raise(std::move(raise)) {}

int CDraftSender::onPrinterEvent(int kind, const std::string& text) {
    // Runs for events of other kinds too, before they are filtered out.
    if (m_raise)
        m_raise();
    if (kind != kPageFile && kind != kStatus)
        return 1;
    // A status event carries no file, so it resets the current slot to empty and the wait goes on.
    const std::string value = kind == kPageFile ? text : std::string();
    // m_index picks the target: with two attachments, 0 and 1 fill the page slots, and 2 means the
    // text and goes to m_body.
    if (m_index < m_count && m_pageFiles && m_index < m_pageFiles->size())
        (*m_pageFiles)[m_index] = QString::fromStdString(value);
    else
        m_body = value;
    if (m_loop && !value.empty()) {  // a status text leaves the try running
        m_ownExit = true;
        m_loop->quit();
    }
    return 1;
}

// Waits at most m_tries times m_tryMs, so 3 tries of 1000 ms give up after about three seconds.
// The condition is tested before each try, so a file that came during the print call itself costs
// no wait.
bool CDraftSender::waitFor(const std::function<bool()>& arrived) {
    // Each try runs a loop of its own, so that the application's quit ends the wait at once
    // (and, through the loops below it, the application's own loop).
    for (int i = 0; i < m_tries && !arrived(); ++i) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [this, &loop] {
            m_ownExit = true;
            loop.quit();
        });
        timer.start(m_tryMs);
        // Published only while the loop lives; onPrinterEvent must not quit a loop that is already
        // destroyed.
        m_loop = &loop;
        m_ownExit = false;
        loop.exec();
        m_loop = nullptr;
        // Neither the timer nor a printed file ended the loop, so the quit came from outside and
        // no further try may start.
        if (!m_ownExit)
            break;
    }
    return arrived();
}

bool CDraftSender::printAttachments(const QStringList& attachments, QStringList& pageFiles) {
    for (m_index = 0; m_index < m_count; ++m_index) {
        QString path = attachments[m_index];
        // Line breaks are removed from the copy that is printed; messages show the attachment as
        // it was given.
        path.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        // The path's case is kept: on this system it is part of the name.
        if (!m_road.printFile(path.toStdString()))
            continue;
        // The slot to watch is the one onPrinterEvent fills through m_index. A print that could
        // not be started leaves its slot empty and is reported later by run, whereas a timeout
        // here ends the whole send.
        const int index = m_index;
        if (!waitFor([&] { return !pageFiles[index].isEmpty(); })) {
            m_road.message(
                attachments[index] + "\n" +
                QString::fromStdString(fax::platform::loadString(fax::strid::PRINT_FAILED)));
            return false;
        }
    }
    return true;
}

CDraftSender::Result CDraftSender::send(bool hasText, const QStringList& attachments,
                                        QStringList& pageFiles) {
    // A name left from an earlier send would satisfy the wait for the text at once.
    m_body.clear();
    pageFiles.clear();
    std::string named;
    const Result result = run(hasText, attachments, pageFiles, named);
    // The printed files are the send's own, whichever way it ended.
    for (const QString& page : pageFiles)
        removeFile(page.toStdString());
    removeFile(m_body);
    removeFile(named);
    return result;
}

CDraftSender::Result CDraftSender::run(bool hasText, const QStringList& attachments,
                                       QStringList& pageFiles, std::string& body) {
    if (!hasText && attachments.isEmpty()) {
        m_road.message(
            QString::fromStdString(fax::platform::loadString(fax::strid::NOTHING_TO_SEND)));
        return NOTHING_TO_SEND;
    }
    const std::string queue = m_road.faxPrinter();
    IFaxPress* press = m_road.faxPress();
    // Set before the first print, as an event may come while the print call is still running. It
    // is released on each return from run, before send deletes the files.
    const ListenerScope listening(press, this);
    // One empty slot per attachment must exist before printing, because events write by index and
    // an empty slot means "not arrived".
    for (qsizetype i = 0; i < attachments.size(); ++i)
        pageFiles << QString();
    m_pageFiles = &pageFiles;
    m_count = static_cast<int>(attachments.size());
    const bool printed = printAttachments(attachments, pageFiles);
    m_index = m_count;  // later events are the text's
    if (!printed)
        return PRINT_FAILED;
    if (hasText) {
        if (!m_road.printBody(queue))
            return NO_FAX_PRINTER;
        if (!waitFor([this] { return !m_body.empty(); }))
            return BODY_MISSING;
    }

    // Stage 2: the body file, then "+" and each page file that came.
    std::string sources = m_body;
    // With body "b" and pages "p1", "" and "p3" the sources become "b+p1+p3", and the second
    // attachment is listed as missing. The send still goes on with the rest.
    QStringList missing;
    for (int i = 0; i < m_count; ++i) {
        if (pageFiles[i].isEmpty()) {
            missing << attachments[i];
            continue;
        }
        sources += "+" + pageFiles[i].toStdString();
    }
    if (!missing.isEmpty())
        m_road.message(missing.join('\n') + QString::fromStdString(fax::platform::loadString(
                                                fax::strid::FILE_CONVERSION_FAILED)));
    body = m_body;
    // Without a text the output name comes from the first page file plus a number from 0 to 32767,
    // as in "p1" and 512 giving "p1512"; if that page is missing, a fresh spool name is used.
    if (body.empty()) {
        const std::string first = m_count > 0 ? pageFiles[0].toStdString() : std::string();
        body = first.empty() ? m_road.freshSpoolName()
                             : first + std::to_string(QRandomGenerator::global()->bounded(32768));
    }
    const std::string output = body + ".tif";
    if (!press || !press->submitToEngine(sources, output))
        return ENGINE_FAILED;
    // The fax file goes to the spool folder, where the send sheet keeps it.
    const std::string faxFile = m_road.spoolPath(std::filesystem::path(body).filename().string());
    // The result is not checked here: if the folder could not be made, the move below fails and
    // reports it.
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(faxFile).parent_path(), made);
    const fax::platform::SaveResult moved = fax::platform::moveFile(output, faxFile, true);
    // Clears what a failed move left behind; after a successful one there is nothing to delete.
    removeFile(output);
    Result result = HANDED_OVER;
    if (!moved) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM, moved.message(faxFile), "");
        m_road.showLastError();
        result = HAND_OVER_FAILED;
    } else if (!m_road.handOver(faxFile)) {
        m_road.showLastError();
        removeFile(faxFile);
        result = HAND_OVER_FAILED;
    }
    return result;
}
