#pragma once
// What the main frame shows of the advert server as it starts: the splash (the advert page, or
// the picture splash when there is none) and the "AD" bar. The pages are looked for off the
// user-interface thread.

#include <functional>

class CADToolbarDlg;
class QMainWindow;

// Nothing with option "DisableSplash"; the picture splash without an advert server or when its
// page cannot be shown.
void showStartSplash(QMainWindow* frame);
// The "AD" bar joins the frame's top bars once its page has answered 200. The look-up's end is
// told to done: the bar's page, or null when it did not answer. Nothing without an address.
void startAdvertBar(QMainWindow* frame, std::function<void(CADToolbarDlg* page)> done);
