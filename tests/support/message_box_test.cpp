/*
 * Tests that ShowMessageBox passes the text to the installed handler and returns its answer. It
 * gives 5 when the handler answers 42 or when no handler is set. The earlier handler is put back
 * at the end.
 */
#include <gtest/gtest.h>

#include "support/message_box.h"

namespace kes {

TEST(MessageBox, AnswersComeFromTheInstalledHandlerAndStayInRange) {
    std::string seen;
    auto old = SetMessageBoxHandler([&](const std::string& t, std::uint16_t, TMessageStyle) {
        seen = t;
        return 3;
    });
    EXPECT_EQ(ShowMessageBox("Question?", 2, TMessageStyle::smsWarning), 3);
    EXPECT_EQ(seen, "Question?");
    SetMessageBoxHandler([](const std::string&, std::uint16_t, TMessageStyle) { return 42; });
    EXPECT_EQ(ShowMessageBox("x", 1, TMessageStyle::smsInformation), 5);
    SetMessageBoxHandler(nullptr);
    EXPECT_EQ(ShowMessageBox("x", 1, TMessageStyle::smsInformation), 5);
    SetMessageBoxHandler(old);
}

}  // namespace kes
