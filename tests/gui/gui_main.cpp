// The GUI tests' own main: the toolkit must be up before any window is built. Listing the
// tests (at build time, without a screen) needs no toolkit.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <glib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    std::unique_ptr<Gtk::Main> kit;
    // The file dialogs keep their settings and the list of recent files in the user's home:
    // the tests keep theirs in a directory of their own.
    gchar* data = listing ? nullptr : g_dir_make_tmp("kes_gui_home_XXXXXX", nullptr);
    if (data) {
        g_setenv("XDG_DATA_HOME", data, TRUE);
        g_setenv("XDG_CONFIG_HOME", data, TRUE);
    }
    if (!listing) {
        if (!gtk_init_check(&argc, &argv)) {
            std::fprintf(stderr, "GUI tests need a display (run them under xvfb-run -a)\n");
            if (data) std::filesystem::remove_all(data);
            g_free(data);
            return 1;
        }
        kit = std::make_unique<Gtk::Main>(argc, argv);
    }
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (data) std::filesystem::remove_all(data);
    g_free(data);
    return result;
}
