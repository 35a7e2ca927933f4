/*
 * Shows a message box described by Win32 style bits as a modal QMessageBox and returns the Win32
 * id of the answer. While the box is open, a one-second timer drives the countdown, which updates
 * the caption and finally presses a button, and an event filter reports user input to restart it.
 * The timer and the filter are locals of DoModal and work only inside its nested event loop. The
 * answer comes from the clicked button, unless the countdown named one the box does not have.
 */
#include "desk/framework/messageboxx.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

#include "desk/framework/docview.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;

struct ButtonId {
    QMessageBox::StandardButton button;
    int id;
};
// Read in both directions: from the clicked button to the id returned, and from the countdown's id
// to the button to press. A button offered by buttonsOf needs an entry here, or its click is
// reported as a cancel.
constexpr ButtonId kButtons[] = {
    {QMessageBox::Ok, IDOK},         {QMessageBox::Cancel, IDCANCEL}, {QMessageBox::Yes, IDYES},
    {QMessageBox::No, IDNO},         {QMessageBox::Abort, IDABORT},   {QMessageBox::Retry, IDRETRY},
    {QMessageBox::Ignore, IDIGNORE},
};

QMessageBox::StandardButtons buttonsOf(unsigned style) {
    // The low four bits select the button set: 0x35 & 0xF is 5, which gives Retry and Cancel.
    // Unknown values fall back to a single OK.
    switch (style & 0xF) {
        case MB_OKCANCEL:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MB_ABORTRETRYIGNORE:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case MB_YESNOCANCEL:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MB_YESNO:
            return QMessageBox::Yes | QMessageBox::No;
        case MB_RETRYCANCEL:
            return QMessageBox::Retry | QMessageBox::Cancel;
        default:
            return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconOf(unsigned style) {
    // The next four bits select the icon, independently of the buttons.
    switch (style & 0xF0) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

int idOf(QAbstractButton* clicked, QMessageBox& box) {
    const auto button = box.standardButton(clicked);
    for (const ButtonId& b : kButtons)
        if (b.button == button)
            return b.id;
    // Reached for a button that is not in the table.
    return IDCANCEL;
}

// Mouse and key input on the box restarts a countdown that asks for it.
class InputWatch : public QObject {
public:
    // Keeps a reference to the countdown, so the watch must not outlive it.
    explicit InputWatch(CMessageBoxCountdown& countdown, std::function<void()> restarted)
        : m_countdown(countdown), m_restarted(std::move(restarted)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                // True only when the countdown really restarted; the callback then puts the plain
                // caption back.
                if (m_countdown.userInput())
                    m_restarted();
                break;
            default:
                break;
        }
        // The event is only observed, so the box still handles it.
        return false;
    }

private:
    CMessageBoxCountdown& m_countdown;
    std::function<void()> m_restarted;
};

}  // namespace

// A null caption stands for the application's title.
CMessageBoxX::CMessageBoxX(const std::string& text, const char* caption, unsigned style,
                           CWnd* owner, int helpValue)
    : m_text(text),
      m_caption(caption ? caption : fax::platform::loadString(fax::strid::APP_TITLE)),
      m_style(style),
      m_owner(owner),
      m_helpValue(helpValue) {}

void CMessageBoxX::setAutoClose(int seconds, int buttonId, bool showCountdown,
                                bool restartOnInput) {
    m_countdown.setAutoClose(seconds, buttonId, showCountdown, restartOnInput);
}

int CMessageBoxX::DoModal() {
    QWidget* owner = m_owner ? m_owner->widget() : nullptr;
    // Without an owner widget the box goes over the main window, if there is one yet.
    if (!owner)
        if (CWinAppTarget* app = CWinAppTarget::instance())
            owner = app->m_pMainWnd;
    // The default icon is worked out for this showing only; m_style keeps what the caller gave.
    const unsigned style = CMessageBoxCountdown::withDefaultIcon(m_style);
    QMessageBox box(iconOf(style), QString::fromStdString(m_caption),
                    QString::fromStdString(m_text), buttonsOf(style), owner);
    const QString plain = QString::fromStdString(m_caption);
    int forced = 0;  // a countdown's answer for a button the box does not have
    QTimer timer;
    timer.setInterval(1000);
    // Captures locals by reference, which holds because ticks arrive only while exec runs below.
    QObject::connect(&timer, &QTimer::timeout, &box, [&] {
        const int pressed = m_countdown.tick();
        // Zero means no button is due yet, so only the caption is refreshed.
        if (!pressed) {
            box.setWindowTitle(QString::fromStdString(m_countdown.caption(m_caption)));
            return;
        }
        // Stopped before the click, so no further tick can arrive while the box is closing.
        timer.stop();
        for (const ButtonId& b : kButtons)
            if (b.id == pressed)
                if (QAbstractButton* button = box.button(b.button)) {
                    // A real click closes the box the usual way, and clickedButton then reports it
                    // as if the user had pressed it.
                    button->click();
                    return;
                }
        // As the system box answers: a box with only OK takes a cancel as OK.
        forced = pressed == IDCANCEL && (style & 0xF) == MB_OK ? IDOK : pressed;
        // Ends exec without a clicked button; the answer is already in forced.
        box.done(0);
    });
    // Declared after the box and so destroyed before it, at which point Qt drops the filter.
    InputWatch watch(m_countdown, [&] { box.setWindowTitle(plain); });
    box.installEventFilter(&watch);
    if (m_countdown.isRunning())
        timer.start();
    box.exec();
    // Must be checked before clickedButton, which is null here and would turn a forced IDNO into a
    // cancel.
    if (forced)
        return forced;
    QAbstractButton* clicked = box.clickedButton();
    // The box ended without a button: a box with only OK answers OK, any other answers cancel.
    if (!clicked)
        return (style & 0xF) == MB_OK ? IDOK : IDCANCEL;
    return idOf(clicked, box);
}
