#pragma once
// Posts a call to the user-interface thread: the call runs there later, in posting order.

#include <functional>

using UiExecutor = std::function<void(std::function<void()>)>;
