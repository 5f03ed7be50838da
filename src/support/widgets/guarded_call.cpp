/*
 * Runs a callback's work inside try and logs any std, Glib or other exception to stderr under a
 * label, so none unwinds into the toolkit's main loop.
 */
#include "support/widgets/guarded_call.h"

#include <glibmm/exception.h>

#include <exception>
#include <iostream>

namespace kes {

void GuardedCall(const char* what, const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& ex) {
        std::cerr << what << ": " << ex.what() << "\n";
    } catch (const Glib::Exception& ex) {
        std::cerr << what << ": " << ex.what() << "\n";
    } catch (...) {
        std::cerr << what << ": unexpected error\n";
    }
}

}  // namespace kes
