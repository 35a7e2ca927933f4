/*
 * Maps each message id to one call on the frame and passes on just the fields that id uses; an
 * unknown id touches nothing and returns -1.
 */
#include "desk/frame/shellframe.h"

int handleFrameMessage(IShellFrame& frame, const FrameMessage& message) {
    switch (message.id) {
        case WM_FAX_UPDATEVIEWS:
            return frame.updateViewsForEvent(static_cast<int>(message.wParam), message.object);
        case WM_FAX_STATUSTEXT:
            frame.showNotification(static_cast<int>(message.lParam), message.text);
            return 0;
        case WM_FAX_SENDSHEETDONE:
            frame.onSendSheetDone();
            return 0;
        default:
            return -1;
    }
}
