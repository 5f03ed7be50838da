// The GUI tests' own main: the toolkit must be up before any window is built. Listing the
// tests (at build time, without a screen) needs no toolkit.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    std::unique_ptr<Gtk::Main> kit;
    if (!listing) {
        if (!gtk_init_check(&argc, &argv)) {
            std::fprintf(stderr, "GUI tests need a display (run them under xvfb-run -a)\n");
            return 1;
        }
        kit = std::make_unique<Gtk::Main>(argc, argv);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
