// FaxJobNotify: hands one printed job to the running client, or lets the user save it.
#include <cstdlib>
#include <memory>

#include "print/jobnotify/faxjobnotifyapp.h"

#ifdef FAX_JOBNOTIFY_DIALOG
#include <QApplication>

#include "print/jobnotify/faxsplconvertdlg.h"
#endif

int main(int argc, char** argv) {
    CFaxJobNotifyApp app;
#ifdef FAX_JOBNOTIFY_DIALOG
    // The save dialog needs a display; without one the job's file is kept.
    std::unique_ptr<QApplication> gui;
    int guiArgc = 1;
    char* guiArgv[] = {argv[0], nullptr};
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM"))
        app.showSaveDialog = [&] {
            if (!gui)
                gui = std::make_unique<QApplication>(guiArgc, guiArgv);
            return CFaxSplConvertDlg::run();
        };
#endif
    const int rc = app.InitInstance(argc, argv);
    app.ExitInstance();
    return rc;
}
