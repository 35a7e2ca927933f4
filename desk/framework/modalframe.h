#pragma once
// Runs a frame window like a modal dialog: the owner is disabled, a local event loop runs until
// the frame closes (result -1) or EndModalFrame ends it, and the frame is destroyed afterwards.
// Runs nest; each finds its own frame.

#include <functional>

class CFrameWnd;
class CWnd;
struct CCreateContext;

inline constexpr unsigned WS_CHILD = 0x40000000;

using FrameClass = std::function<CFrameWnd*(unsigned resourceId)>;

// FALSE at once for a child style; otherwise TRUE unless the run ended with 2. A frame that
// cannot be made or loaded, or that throws, ends the run with -2 (no exception leaves the call).
// UI thread.
int RunModalFrame(const FrameClass& frameClass, int copyOwnerPlacement, unsigned resourceId,
                  unsigned style, CWnd* owner, CCreateContext* context);
// Ends the run of that frame with the result; a frame not run this way is ignored.
void EndModalFrame(CFrameWnd* frame, int result);
