/*
 * Runs a frame window modally: RunModalFrame disables the owner, shows the frame and blocks in a
 * nested event loop until EndModalFrame or the frame's destruction ends its lock. The locks live
 * on their callers' stacks and are listed in runningLocks, so EndModalFrame can find a loop by its
 * frame and modal frames can nest. The caller gets 0 for a result of 2 or a child style, and 1
 * otherwise, -1 and -2 included.
 */
#include "desk/shell/modalframe.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>

#include <algorithm>
#include <vector>

#include "desk/shell/docview.h"

namespace {

// One running modal frame: its loop and result.
struct ModalLock {
    QPointer<CFrameWnd> frame;
    QEventLoop loop;
    int result = -1;
    bool running = true;

    // The first result wins: deleting the frame after it ended with 1 fires destroyed, which would
    // otherwise turn the 1 into -1.
    void end(int value) {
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
    const bool disabledOwner = ownerWindow && ownerWindow->isEnabled();
    if (disabledOwner)
        ownerWindow->setEnabled(false);

    CFrameWnd* frame = frameClass ? frameClass(resourceId) : nullptr;
    CCreateContext empty;
    if (frame && !frame->LoadFrame(context ? *context : empty)) {
        delete frame;
        frame = nullptr;
    }
    if (!frame) {
        lock.end(-2);
    } else {
        lock.frame = frame;
        if (ownerWindow && copyOwnerPlacement)
            frame->setGeometry(ownerWindow->geometry());
        QObject::connect(frame, &QObject::destroyed, &lock.loop, [&lock] { lock.end(-1); });
        if (context && context->document && context->document->GetDocTemplate())
            context->document->GetDocTemplate()->InitialUpdateFrame(frame, context->document, true);
        else
            frame->show();
        if (!lock.frame)
            lock.end(-2);
        // The frame may already have been ended while it was being shown; exit has no effect on a
        // loop not yet started, so exec would then wait on.
        if (lock.running)
            lock.loop.exec();
        if (lock.frame)
            lock.frame->hide();
    }

    // The owner is enabled again before the frame is deleted, so that it can take the activation
    // back.
    if (disabledOwner && ownerWindow)
        ownerWindow->setEnabled(true);
    if (lock.frame) {
        if (QApplication::activeWindow() == lock.frame && ownerWindow)
            ownerWindow->activateWindow();
        delete lock.frame.data();
    }
    auto& locks = runningLocks();
    locks.erase(std::remove(locks.begin(), locks.end(), &lock), locks.end());
    return lock.result != 2 ? 1 : 0;
}

void EndModalFrame(CFrameWnd* frame, int result) {
    for (ModalLock* lock : runningLocks())
        if (lock->frame && lock->frame == frame) {
            lock->end(result);
            return;
        }
}
