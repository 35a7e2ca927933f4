/*
 * Turns the runtime folder lookup into a path or an error text; the text is read back from the
 * last error, so setException comes first.
 */
#include "desk/app/instancedir.h"

#include "common/faxerrorhelper.h"
#include "resources/stringids.h"

InstanceDirectory findInstanceDirectory(const fax::platform::RuntimePlaces& places) {
    std::string why;
    std::string path = fax::platform::privateRuntimeDir(places, &why);
    if (!path.empty())
        return {std::move(path), ""};
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::INSTANCE_DIR_UNSAFE, why);
    return {"", FaxErrorHelper::getErrorMessage()};
}
