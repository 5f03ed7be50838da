/*
 * Finds the program directory and the layout directory, each of which can be overridden through a
 * function-local static string, and loads a named GtkBuilder layout from the layout directory.
 */
#include "support/windows/ui_layout.h"

#include <glib.h>

namespace kes {

namespace {
std::string& ProgramDirOverride() {
    static std::string s;
    return s;
}
std::string& LayoutDirOverride() {
    static std::string s;
    return s;
}
std::string WithSlash(std::string d) {
    // A slash is added only when it is missing, so "/opt/kes" and "/opt/kes/" both give
    // "/opt/kes/"; an empty string would become "/".
    if (d.empty() || d.back() != '/') d += '/';
    return d;
}
}  // namespace

std::string ProgramDirectory() {
    if (!ProgramDirOverride().empty()) return ProgramDirOverride();
    gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
    // When /proc/self/exe cannot be read, the current directory is used.
    if (!exe) return "./";
    gchar* dir = g_path_get_dirname(exe);
    std::string d = WithSlash(dir);
    g_free(dir);
    g_free(exe);
    return d;
}

void SetProgramDirectory(const std::string& dir) {
    // An empty dir clears the override instead of becoming "/", so ProgramDirectory reads
    // /proc/self/exe again.
    ProgramDirOverride() = dir.empty() ? dir : WithSlash(dir);
}

std::string LayoutDirectory() {
    if (!LayoutDirOverride().empty()) return LayoutDirOverride();
    return ProgramDirectory() + "ui/";
}

void SetLayoutDirectory(const std::string& dir) {
    LayoutDirOverride() = dir.empty() ? dir : WithSlash(dir);
}

Glib::RefPtr<Gtk::Builder> LoadLayout(const std::string& name) {
    std::string path = LayoutDirectory() + name + ".ui";
    try {
        return Gtk::Builder::create_from_file(path);
    } catch (const Glib::Error& err) {
        std::cerr << "cannot load layout " << path << ": " << err.what() << "\n";
    }
    // Reached only after the catch; the empty RefPtr is how BuildWindow and other callers learn
    // that the load failed.
    return Glib::RefPtr<Gtk::Builder>();
}

}  // namespace kes
