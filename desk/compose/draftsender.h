#pragma once
// Sending a fax draft: its attachments are printed to the fax printer by the programs that print
// them, then its text by the editor itself; the fax printer names the page file of each print;
// the fax engine joins them into one fax file, which goes to the send sheet. Runs on the UI
// thread; the waits for the fax printer keep handling events.
//
// The print road is reached through DraftPrintRoad, so that the decisions can be followed in a
// test; the client's road is makeDraftPrintRoad().

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

#include "ifaxpress.h"

class QEventLoop;

// The user's default printer is never changed: every job names the fax printer's queue.
struct DraftPrintRoad {
    // The fax printer of string 2332 whose queue opens (the first, else the second, else the
    // whole string).
    std::function<std::string()> faxPrinter;
    // Starts printing an attachment to the fax printer by its program; false when it cannot.
    std::function<bool(const std::string& file)> printFile;
    // Prints the draft's text to the queue; false when the queue cannot be had (the message is
    // shown then).
    std::function<bool(const std::string& queue)> printBody;
    // The fax printer object; null when there is none.
    std::function<IFaxPress*()> faxPress;
    // Hands the finished fax file to the send sheet; false with the last error set.
    std::function<bool(const std::string& file)> handOver;
    // A fresh file name in the spool directory, for a fax file that has no page file to be
    // named after.
    std::function<std::string()> freshSpoolName;
    // The path of a file of that name in the spool folder, where the send sheet keeps the fax.
    std::function<std::string(const std::string& name)> spoolPath;
    std::function<void(const QString& text)> message;
    std::function<void()> showLastError;
};

// The client's road: CUPS, the fax printer object, the server link's send.
DraftPrintRoad makeDraftPrintRoad();

class CDraftSender final : public IFaxPress::IPrinterListener {
public:
    enum Result {
        NOTHING_TO_SEND,
        NO_FAX_PRINTER,
        PRINT_FAILED,
        BODY_MISSING,
        ENGINE_FAILED,
        HANDED_OVER,
        HAND_OVER_FAILED
    };

    // tries waits of tryMs each for every page file; raise is told of every printer event (the
    // editor comes to the front).
    CDraftSender(DraftPrintRoad road, int tries, int tryMs, std::function<void()> raise = {});
    CDraftSender(const CDraftSender&) = delete;
    CDraftSender& operator=(const CDraftSender&) = delete;

    // Sends the draft with that text state and those attachments (in the draft's order);
    // pageFiles receives the page file of each attachment (removed, as is the text's, when the
    // send ends). The fax printer's listener is this object while the send runs and the default
    // one again when it ends, on every path.
    Result send(bool hasText, const QStringList& attachments, QStringList& pageFiles);

    int onPrinterEvent(int kind, const std::string& text) override;

private:
    bool waitFor(const std::function<bool()>& arrived);
    bool printAttachments(const QStringList& attachments, QStringList& pageFiles);
    // The send without the clean-up; body receives the name the fax file was made under.
    Result run(bool hasText, const QStringList& attachments, QStringList& pageFiles,
               std::string& body);

    DraftPrintRoad m_road;
    int m_tries;
    int m_tryMs;
    std::function<void()> m_raise;
    // The loop of the wait's current try; it ended by the try's end or an event when set,
    // else by the application quitting.
    QEventLoop* m_loop = nullptr;
    bool m_ownExit = false;
    QStringList* m_pageFiles = nullptr;
    int m_index = 0;
    int m_count = 0;
    std::string m_body;
};
