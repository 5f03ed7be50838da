#pragma once
// The engine asks the user through this one routine; who answers is installed by the
// program (a modal GTK dialog) or by tests and tools (a script of answers).
#include <cstdint>
#include <functional>
#include <string>

namespace kes {

enum class TMessageStyle : std::uint8_t { smsInformation = 0, smsWarning = 1, smsCritical = 2 };

// Buttons: 1 OK, 2 Yes/No, 3 Yes/No/Cancel, anything else Retry/Cancel.
// Result: 1 OK, 2 No, 3 Yes, 4 Cancel, 5 any other answer.
using MessageBoxHandler =
    std::function<std::int32_t(const std::string& text, std::uint16_t buttons, TMessageStyle style)>;

// Installs the answerer; returns the one it replaces. With none installed every box answers 5.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

std::int32_t ShowMessageBox(const std::string& text, std::uint16_t buttons, TMessageStyle style);

}  // namespace kes
