#pragma once
// Runs the work of a toolkit callback so that no exception reaches the toolkit.
#include <functional>

namespace kes {

// Runs f; an exception is reported on stderr under what and goes no further.
void GuardedCall(const char* what, const std::function<void()>& f);

}  // namespace kes
