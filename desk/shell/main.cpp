// FaxDesk: the desktop fax client.
#include <QApplication>
#include <QDir>

#include "desk/shell/orvexdeskapp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Declared after the QApplication, so it is destroyed first, while Qt's application object
    // still exists.
    COrvexDeskApp app;
    if (!app.InitInstance(argc, argv, QDir::currentPath().toStdString()))
        return 0;
    const int code = QApplication::exec();
    return app.ExitInstance(code);
}
