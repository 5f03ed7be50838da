// engine-run MODE WORDSIZE SETTINGS_FILE [ANSWER ...]
// Runs one engine run as the main window does, without a screen: message boxes go to standard
// error as "Tallyrun: " + text and take the next ANSWER (1 when none is left), log lines go to
// standard output. Exits with the engine's set-up code (10, 2, 3), 1 when the run went ahead but
// failed (refused or stopped, or one of its own files not written; always with a box), or 0.
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "support/log_sink.h"
#include "support/malloc_tuning.h"
#include "instrumenter/engine/run/run_control.h"
#include "instrumenter/engine/state/state.h"
#include "support/ini_tools.h"
#include "support/message_box.h"

namespace {

// Every line is in the run log the moment it is written (flushed there per line, so a kill
// loses none); a copy here need not cost a write each, except on a terminal, where someone
// watches the run. A box and the end of the run flush it.
class StdoutSink : public kes::LogSink {
public:
    void Show() override {}
    void Add(const std::string& line) override {
        std::cout << line << '\n';
        if (watched_) std::cout << std::flush;
    }

private:
    bool watched_ = ::isatty(STDOUT_FILENO) == 1;
};

std::string OwnDirectory() {
    gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (!exe) return "./";
    gchar* dir = g_path_get_dirname(exe);
    std::string d = dir;
    g_free(dir);
    g_free(exe);
    if (d.empty() || d.back() != '/') d += '/';
    return d;
}

std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') out += " | ";
        else out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    kes::TuneAllocatorForFiles();
    if (argc < 4) {
        std::cerr << "usage: engine-run MODE WORDSIZE SETTINGS_FILE [ANSWER ...]\n";
        return 64;
    }
    std::vector<std::string> answers(argv + 4, argv + argc);
    std::size_t next = 0;
    kes::SetMessageBoxHandler([&](const std::string& text, std::uint16_t, kes::TMessageStyle) {
        std::cout << std::flush;
        std::cerr << "Tallyrun: " << OneLine(text) << '\n' << std::flush;
        if (next >= answers.size()) return 1;
        auto v = kes::ParsePascalInt(answers[next++]);
        return v ? static_cast<int>(*v) : 5;
    });

    StdoutSink sink;
    static kes::EngineState e;
    e.Sink = &sink;
    e.ProgramDir = OwnDirectory();
    e.P1 = argv[1];
    e.P2 = argv[2];
    e.P3 = argv[3];
    int code = kes::StartEngine(e);
    if (code == 0 && e.RunFailed) code = kes::kExitRunFailed;
    std::cout << std::flush;
    return code;
}
