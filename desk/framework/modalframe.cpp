/*
 * Runs a frame window modally by disabling the owner's top-level window and spinning a local event
 * loop on the caller's stack. A run registers its lock in a shared list, where EndModalFrame looks
 * up the loop that belongs to a frame. The first result recorded for a run stands, whether it
 * comes from EndModalFrame or from the frame being destroyed.
 */
#include "desk/framework/modalframe.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>

#include <algorithm>
#include <vector>

#include "desk/framework/docview.h"

namespace {

// One running modal frame: its loop and result.
struct ModalLock {
    QPointer<CFrameWnd> frame;
    QEventLoop loop;
    int result = -1;
    bool running = true;

    void end(int value) {
        // Later endings are ignored: after EndModalFrame(frame, 2), deleting the frame reports -1,
        // yet the result stays 2 and RunModalFrame returns 0.
        if (!running)
            return;
        result = value;
        running = false;
        loop.exit();
    }
};

std::vector<ModalLock*>& runningLocks() {
    static std::vector<ModalLock*> locks;
    return locks;
}

}  // namespace

int RunModalFrame(const FrameClass& frameClass, int copyOwnerPlacement, unsigned resourceId,
                  unsigned style, CWnd* owner, CCreateContext* context) {
    if (style & WS_CHILD)
        return 0;
    ModalLock lock;
    runningLocks().push_back(&lock);
    QWidget* ownerWidget = owner ? owner->widget() : nullptr;
    if (!ownerWidget)
        if (CWinAppTarget* app = CWinAppTarget::instance())
            ownerWidget = app->m_pMainWnd;
    QPointer<QWidget> ownerWindow = ownerWidget ? ownerWidget->window() : nullptr;
    // An owner that was already disabled, for example by an outer run, is not enabled at the end
    // of this one.
    const bool disabledOwner = ownerWindow && ownerWindow->isEnabled();
    if (disabledOwner)
        ownerWindow->setEnabled(false);

    CFrameWnd* made = nullptr;
    try {
        made = frameClass ? frameClass(resourceId) : nullptr;
        CCreateContext empty;
        if (made && !made->LoadFrame(context ? *context : empty)) {
            delete made;
            made = nullptr;
        }
        if (!made) {
            lock.end(-2);
        } else {
            lock.frame = made;
            if (ownerWindow && copyOwnerPlacement)
                made->setGeometry(ownerWindow->geometry());
            QObject::connect(made, &QObject::destroyed, &lock.loop, [&lock] { lock.end(-1); });
            if (context && context->document && context->document->GetDocTemplate())
                context->document->GetDocTemplate()->InitialUpdateFrame(made, context->document,
                                                                        true);
            else
                made->show();
            if (!lock.frame)
                lock.end(-2);
            // The run may already have ended during the update or show above. exit() on a loop
            // that has not started has no effect, so exec() would then block.
            if (lock.running)
                lock.loop.exec();
            if (lock.frame)
                lock.frame->hide();
        }
    } catch (...) {
        // Nothing the frame throws leaves the runner: the run ends as one whose frame could not
        // be made, and the owner is enabled again below.
        if (made && !lock.frame)
            delete made;
        lock.result = -2;
        lock.running = false;
    }

    if (disabledOwner && ownerWindow)
        ownerWindow->setEnabled(true);
    if (lock.frame) {
        if (QApplication::activeWindow() == lock.frame && ownerWindow)
            ownerWindow->activateWindow();
        delete lock.frame.data();
    }
    auto& locks = runningLocks();
    // The lock lives on this stack, so its pointer must leave the list before the return.
    locks.erase(std::remove(locks.begin(), locks.end(), &lock), locks.end());
    return lock.result != 2 ? 1 : 0;
}

// Ending an outer run while an inner one is active only marks it: its exec() returns once the
// inner loop has unwound.
void EndModalFrame(CFrameWnd* frame, int result) {
    for (ModalLock* lock : runningLocks())
        if (lock->frame && lock->frame == frame) {
            lock->end(result);
            return;
        }
}
