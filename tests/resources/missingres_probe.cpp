// Looks texts up from several threads, then prints what the process knows about its resource
// library: the path, the load error and the last error of a failure reported by string id.
#include <cstdio>
#include <thread>
#include <vector>

#include "common/faxerrorhelper.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

int main() {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] {
            for (int n = 0; n < 10; ++n)
                fax::platform::loadString(fax::strid::APP_TITLE);
        });
    for (auto& t : threads)
        t.join();
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::SYSTEM_ERROR, "");
    std::printf("title=%s\npath=%s\nerror=%s\nlast=%s\n",
                fax::platform::loadString(fax::strid::APP_TITLE).c_str(),
                fax::platform::resourceLibraryPath().c_str(),
                fax::platform::resourceLoadError().c_str(),
                FaxErrorHelper::getErrorMessage().c_str());
    return 0;
}
