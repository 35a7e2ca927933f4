// A stand-in for the outside user window: showing adds one user through the client's callbacks;
// the counts tell the test what was called.
#include <cstdint>

#include "desk/addressbook/users/userouter.h"

namespace {
int g_shown = 0;
int g_closed = 0;
int g_added = -1;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void ShowUserFrame(std::intptr_t context,
                                                          IUserOuter* outer) {
    ++g_shown;
    IFaxUser::USER_DATA user;
    user.kind = IFaxUser::USER_DATA::KIND_USER;
    user.name = "outer";
    user.password = "secret9";
    user.parentId = 500;
    user.detail = "4";
    g_added = outer->addUser(reinterpret_cast<IFaxFolder*>(context), &user);
}

__attribute__((visibility("default"))) void CloseUserFrame() {
    ++g_closed;
}

__attribute__((visibility("default"))) void StubCounts(int* shown, int* closed, int* added) {
    *shown = g_shown;
    *closed = g_closed;
    *added = g_added;
}
}
