/*
 * One process-wide answerer lives in a function-local static; ShowMessageBox answers 5 when none
 * is installed and turns any result outside 1 to 5 into 5, so callers only see the documented
 * codes.
 */
#include "support/message_box.h"

#include <utility>

namespace kes {

namespace {
MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}
}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

std::int32_t ShowMessageBox(const std::string& text, std::uint16_t buttons, TMessageStyle style) {
    const MessageBoxHandler& h = Handler();
    if (!h) return 5;
    std::int32_t r = h(text, buttons, style);
    return (r >= 1 && r <= 5) ? r : 5;
}

}  // namespace kes
