// FaxFirstRun: prepares or removes an installation.
#include "print/firstrun/faxfirstrunapp.h"

int main(int argc, char** argv) {
    return CFaxFirstRunApp().InitInstance(argc, argv);
}
