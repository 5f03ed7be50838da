/*
 * Tests the engine's run control: environment expansion of paths, the time stamp helpers, the run
 * log writer, and StartEngine's reading of settings and its set-up checks. BoxRecorder swaps in a
 * handler that records each message box and answers 1, and MemorySink keeps the log lines, so no
 * test needs a window. Each test works in its own TempDir and sets variables through EnvGuard, and
 * their destructors undo what was made. StartEngineTest builds a project with an out directory and
 * writes a [PROFILER] settings file for each case. It then sets P1 to P3, calls StartEngine and
 * reads the exit code, the boxes, the EngineState fields and the files left on disk.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>

#include <csignal>

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "support/log_sink.h"
#include "instrumenter/engine/run/run_control.h"
#include "instrumenter/engine/state/run_log.h"
#include "instrumenter/engine/state/state.h"
#include "support/ini_tools.h"
#include "support/message_box.h"

namespace kes {
namespace {

using testfiles::Exists;
using testfiles::GetFile;

// One captured message box: the text, the button code and the style handed to the handler.
struct Box {
    std::string text;
    std::uint16_t buttons;
    TMessageStyle style;
};

// Records every message box and answers OK.
class BoxRecorder {
public:
    // Installs the recording handler and keeps the previous one; the lambda holds this, so the
    // recorder must not move or be copied while its handler is active.
    BoxRecorder() {
        old_ = SetMessageBoxHandler([this](const std::string& t, std::uint16_t b, TMessageStyle s) {
            boxes.push_back({t, b, s});
            return 1;
        });
    }
    // Puts the previous handler back, so no later box reaches a destroyed recorder.
    ~BoxRecorder() { SetMessageBoxHandler(old_); }
    // Texts in the order the boxes were shown, so a whole expected list can be compared at once.
    std::vector<std::string> Texts() const {
        std::vector<std::string> v;
        for (const Box& b : boxes) v.push_back(b.text);
        return v;
    }
    std::vector<Box> boxes;

private:
    MessageBoxHandler old_;
};

// Counts Show calls and keeps each added line, so tests can see that opening shows the window once
// and that lines reach it even when the file write fails.
class MemorySink : public LogSink {
public:
    void Show() override { ++shown; }
    void Add(const std::string& line) override { lines.push_back(line); }
    int shown = 0;
    std::vector<std::string> lines;
};

class TempDir {
public:
    // Each instance gets its own path from MakeTempPath; the helper test below expects it to exist
    // as a directory already.
    TempDir() {
        path = testfiles::MakeTempPath("kes_engine");
    }
    ~TempDir() {
        // The path is wrapped in single quotes for the shell, and a failing removal is reported as
        // a test failure rather than ignored.
        std::string cmd = "rm -rf '" + path + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    std::string path;
};

// ---------------------------------------------------------------- environment references

class EnvGuard {
public:
    // The name is recorded before it is set, so the destructor can remove it.
    void Set(const char* name, const char* value) {
        names_.push_back(name);
        g_setenv(name, value, TRUE);
    }
    void Unset(const char* name) {
        names_.push_back(name);
        g_unsetenv(name);
    }
    // Removes every name that was set or unset, without bringing back any value it had before.
    ~EnvGuard() {
        for (const std::string& n : names_) g_unsetenv(n.c_str());
    }

private:
    std::vector<std::string> names_;
};

TEST(ExpandEnvironment, BothFormsAndTheirEdges) {
    EnvGuard env;
    env.Set("KES_A", "/x");
    env.Set("KES_B", "/y");
    env.Set("KES_HOME", "/home/u");
    env.Set("KES_INNER", "$(KES_A)/in");
    env.Set("KES_DINNER", "$KES_B/deep");
    // A text holding "$(" has only that form replaced, and a "$NAME" reference counts only when a
    // "/" follows the name, so "/p/$KES_A" and the final "$c" stay as written.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"/plain/path", "/plain/path"},
        {"$(KES_A)/src", "/x/src"},
        {"$(KES_A):$(KES_B)/lib", "/x:/y/lib"},
        {"$(KES_A):$KES_B/src", "/x:$KES_B/src"},  // a "$(" text expands that form only
        {"$KES_HOME/bin", "/home/u/bin"},
        {"$KES_A/a:$KES_B/b", "/x/a:/y/b"},
        {"$(KES_INNER)/z", "/x/in/z"},  // references inside values are expanded too
        {"$KES_DINNER/z", "/y/deep/z"},
        {"$(KES_A)/$(unclosed", "/x/$(unclosed"},  // no ")" after "$(": the rest stays
        {"/p/$KES_A", "/p/$KES_A"},                // no "/" after "$": the rest stays
        {"a$KES_A/b$c", "a/x/b$c"},
    };
    // Created after the variables are set, so the final check proves that no defined variable
    // raised a warning box.
    BoxRecorder boxes;
    for (const Case& c : cases) EXPECT_EQ(ExpandEnvironment(c.text), c.expected) << c.text;
    EXPECT_TRUE(boxes.boxes.empty());
}

// An undefined or empty variable becomes "!(NAME)" in the result and raises one warning box with
// button code 1 per reference; ExpandDollarVariables does the same for the "$NAME" form.
TEST(ExpandEnvironment, UndefinedOrEmptyVariablesAreShownAndMarked) {
    EnvGuard env;
    env.Unset("KES_NONE");
    env.Set("KES_EMPTY", "");
    BoxRecorder boxes;
    EXPECT_EQ(ExpandEnvironment("$(KES_NONE)/demo.lpr"), "!(KES_NONE)/demo.lpr");
    EXPECT_EQ(ExpandEnvironment("$KES_EMPTY/src"), "!(KES_EMPTY)/src");
    EXPECT_EQ(ExpandDollarVariables("$KES_NONE/a"), "!(KES_NONE)/a");
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[0].text, "Environment variable not defined: KES_NONE");
    EXPECT_EQ(boxes.boxes[1].text, "Environment variable not defined: KES_EMPTY");
    EXPECT_EQ(boxes.boxes[0].buttons, 1);
    EXPECT_EQ(boxes.boxes[0].style, TMessageStyle::smsWarning);
}

TEST(ExpandEnvironment, SelfReferencesEndAfterABoundedNumberOfReplacements) {
    // KES_SELF expands to itself and the result equals the input. KES_P and KES_Q chase each
    // other, adding one "a" for every two replacements. KES_GROW doubles on each pass, so
    // kMaxExpandedLength is what holds it back.
    EnvGuard env;
    env.Set("KES_SELF", "$(KES_SELF)");
    env.Set("KES_P", "$(KES_Q)");
    env.Set("KES_Q", "a$(KES_P)");
    env.Set("KES_GROW", "$(KES_GROW)$(KES_GROW)");
    env.Set("KES_DSELF", "$KES_DSELF/");
    BoxRecorder boxes;
    EXPECT_EQ(ExpandEnvironment("$(KES_SELF)/x"), "$(KES_SELF)/x");
    std::string mutual = ExpandEnvironment("$(KES_P)");
    // The cut-off leaves a reference unexpanded instead of looping; since each two replacements
    // add one character, the length stays within kMaxExpansions plus slack.
    EXPECT_NE(mutual.find("$(KES_"), std::string::npos);
    EXPECT_LE(mutual.size(), static_cast<std::size_t>(kMaxExpansions) + 16);
    std::string grown = ExpandEnvironment("$(KES_GROW)");
    // Each pass doubles the text, so the last step before the limit can reach about twice
    // kMaxExpandedLength.
    EXPECT_LE(grown.size(), kMaxExpandedLength * 2 + 64);
    std::string dollar = ExpandEnvironment("$KES_DSELF/");
    // rfind at position 0 tests that the result still starts with the unexpanded reference.
    EXPECT_EQ(dollar.rfind("$KES_DSELF/", 0), 0u);
    // A cycle ends without a box, unlike an undefined name.
    EXPECT_TRUE(boxes.boxes.empty());
}

// ---------------------------------------------------------------- small routines

TEST(ProfDate, StampAndHexTextOfTimesOfDay) {
    // The stamp is the seconds since midnight halved and taken down to an even number: 12:00:00 is
    // 43200 s, giving 21600; 23:59:59.999 is 86399 s, halved to 43199 and taken down to 43198;
    // 0:00:07.999 gives 3, taken down to 2. The hex text is "$", four upper-case hex digits of the
    // stamp, then "0000": 21600 gives "$54600000".
    struct Case {
        int h, m, s, ms;
        std::uint16_t stamp;
        const char* hex;
    } cases[] = {
        {12, 0, 0, 0, 21600, "$54600000"},  {23, 59, 59, 999, 43198, "$A8BE0000"},
        {0, 0, 3, 0, 0, "$00000000"},       {1, 2, 3, 500, 1860, "$07440000"},
        {0, 0, 4, 0, 2, "$00020000"},       {0, 0, 7, 999, 2, "$00020000"},
    };
    for (const Case& c : cases) {
        // Milliseconds since midnight; the 1000LL factor makes the product 64-bit.
        std::int64_t ms = ((c.h * 60 + c.m) * 60 + c.s) * 1000LL + c.ms;
        EXPECT_EQ(MakeProfDate(ms), c.stamp) << c.h << ":" << c.m << ":" << c.s;
        EXPECT_EQ(ProfDateHex(MakeProfDate(ms)), c.hex);
    }
    // With no argument the current time is used, so only evenness and the upper bound can be
    // checked.
    std::uint16_t now = MakeProfDate();
    EXPECT_EQ(now % 2, 0);
    EXPECT_LE(now, 43198);
}

TEST(RunControlHelpers, DirectoriesSlashesAndDeletion) {
    TempDir t;
    EXPECT_TRUE(DirectoryPresent(t.path));
    EXPECT_TRUE(DirectoryPresent(""));  // "/." exists
    EXPECT_FALSE(DirectoryPresent(t.path + "/missing"));
    std::ofstream(t.path + "/f") << "x";
    EXPECT_FALSE(DirectoryPresent(t.path + "/f"));
    // Removes the file; the second call on the now missing path must neither fail the test nor
    // throw.
    DeleteIfExists(t.path + "/f");
    EXPECT_FALSE(Exists(t.path + "/f"));
    DeleteIfExists(t.path + "/f");  // nothing there: no harm

    EngineState e;
    e.ProjectDir = "/a/b";
    // Appends one trailing slash; the second call checks that it is not doubled.
    EnsureProjectDirSlash(e);
    EXPECT_EQ(e.ProjectDir, "/a/b/");
    EnsureProjectDirSlash(e);
    EXPECT_EQ(e.ProjectDir, "/a/b/");
}

// ---------------------------------------------------------------- run log

TEST(RunLog, LinesGoToTheFileAndTheSink) {
    TempDir t;
    MemorySink sink;
    TLogFiler log(&sink);
    // Opening shows the sink once, before any line is written.
    ASSERT_TRUE(log.OpenLog(t.path + "/profile.log"));
    EXPECT_EQ(sink.shown, 1);
    EXPECT_TRUE(log.WriteLogLine("Executing:"));
    EXPECT_TRUE(log.WriteLogLine(""));
    // A line with a multibyte character goes byte for byte into the file and unchanged to the
    // sink.
    EXPECT_TRUE(log.WriteLogLine("  Ümlaut"));
    // The empty line counts too.
    EXPECT_EQ(log.LineCount, 3);
    EXPECT_TRUE(log.CloseLog());
    EXPECT_EQ(GetFile(t.path + "/profile.log"), "Executing:\n\n  Ümlaut\n");
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"Executing:", "", "  Ümlaut"}));
    // WriteFailed stays false after a run in which every write succeeded.
    EXPECT_FALSE(log.WriteFailed());

    // A second run starts the file and the count anew.
    ASSERT_TRUE(log.OpenLog(t.path + "/profile.log"));
    // Back to zero, and the file below holds only the new line, so the old three lines were
    // truncated away.
    EXPECT_EQ(log.LineCount, 0);
    log.WriteLogLine("again");
    log.CloseLog();
    EXPECT_EQ(GetFile(t.path + "/profile.log"), "again\n");
}

// The log is a file of the run's own: a link, a second name or a pipe in its place is replaced,
// and what it led to keeps its bytes; a pipe that some process holds open is never waited on.
TEST(RunLog, NeverWrittenThroughALinkOrASecondName) {
    // Each case puts something in the log's place, and Replaced() must name what was found there;
    // an empty text means nothing was replaced.
    struct Case {
        const char* what;
        const char* replaced;
    };
    const std::vector<Case> cases = {
        {"link", "a symbolic link to outside/precious.txt"},
        {"dangling link", "a symbolic link to outside/made.txt"},
        {"second name", "a file with 2 names"},
        {"named pipe", "a named pipe"},
        {"named pipe held open", "a named pipe"},
        {"file of its own", ""},
    };
    for (const Case& c : cases) {
        TempDir t;
        // precious.txt sits in outside/, beside the log, so a write through a link or second name
        // would change it.
        const std::string what = c.what, log = t.path + "/profile.log", precious = t.path + "/outside/precious.txt";
        g_mkdir(t.path.c_str(), 0755);
        g_mkdir((t.path + "/outside").c_str(), 0755);
        std::ofstream(precious) << "precious\n";
        if (what == "link") {
            // A relative link target, resolved from the log's directory into outside/.
            ASSERT_EQ(::symlink("outside/precious.txt", log.c_str()), 0);
        }
        if (what == "dangling link") {
            // The target does not exist; opening must not create outside/made.txt through the
            // link, which a later check confirms.
            ASSERT_EQ(::symlink("outside/made.txt", log.c_str()), 0);
        }
        if (what == "second name") {
            // A hard link: the log and precious.txt share one inode, so the expected text reports
            // 2 names.
            ASSERT_EQ(::link(precious.c_str(), log.c_str()), 0);
        }
        // An older, longer log of the run's own must be truncated, not replaced, so that only this
        // run's line remains.
        if (what == "file of its own") std::ofstream(log) << "an older run's log, longer than this one\n";
        int holder = -1;
        // Prefix test, so both pipe cases create the FIFO.
        if (what.rfind("named pipe", 0) == 0) {
            ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);
        }
        // Both ends in one descriptor: a reader that never reads.
        if (what == "named pipe held open") holder = ::open(log.c_str(), O_RDWR | O_NONBLOCK);
        // No sink, so only the file side is exercised.
        TLogFiler file(nullptr);
        const bool opened = file.OpenLog(log);
        // The holder is closed before any assertion, so a failing check cannot leave the
        // descriptor open.
        if (holder >= 0) ::close(holder);
        ASSERT_TRUE(opened) << c.what;
        // Before any read of the log: one that kept the pipe would wait for ever.
        ASSERT_EQ(file.Replaced(), c.replaced) << c.what;
        file.WriteLogLine("Executing:");
        file.CloseLog();
        // The log holds only this run's line, and precious.txt keeps its bytes whatever stood in
        // the log's place.
        EXPECT_EQ(GetFile(log), "Executing:\n") << c.what;
        EXPECT_EQ(GetFile(precious), "precious\n") << c.what;
        struct stat st {};
        ASSERT_EQ(::lstat(log.c_str(), &st), 0) << c.what;
        // lstat, not stat: the log itself must be a regular file with a single name, not a link to
        // one.
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1) << c.what;
        EXPECT_FALSE(g_file_test((t.path + "/outside/made.txt").c_str(), G_FILE_TEST_EXISTS)) << c.what;
        GDir* d = g_dir_open(t.path.c_str(), 0, nullptr);
        int names = 0;
        while (g_dir_read_name(d)) ++names;
        g_dir_close(d);
        // Only outside and profile.log may remain, so any temporary name used while replacing must
        // have been removed.
        EXPECT_EQ(names, 2) << c.what << ": no temporary file left";
    }
}

// A device in the log's place is neither written nor replaced: the run is refused.
TEST(RunLog, ADeviceInItsPlaceRefusesTheRun) {
    TempDir t;
    const std::string log = t.path + "/profile.log";
    // Making a character device usually needs privilege, so the test is skipped where mknod fails.
    if (::mknod(log.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device here";
    TLogFiler file(nullptr);
    // OpenLog fails and ErrorText gives the reason; the lstat below confirms that the device node
    // was left in place.
    EXPECT_FALSE(file.OpenLog(log));
    EXPECT_EQ(file.ErrorText(), "not a regular file");
    struct stat st {};
    ASSERT_EQ(::lstat(log.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(RunLog, FailuresAreReportedNotHidden) {
    MemorySink sink;
    TLogFiler log(&sink);
    TempDir t;
    // The parent directories do not exist, so opening fails and marks the filer as failed.
    EXPECT_FALSE(log.OpenLog(t.path + "/missing/x/profile.log"));
    EXPECT_TRUE(log.WriteFailed());
    // A write after a failed open returns false, yet the line still goes to the sink.
    EXPECT_FALSE(log.WriteLogLine("lost"));
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"lost"}));  // the window still shows it

    // A full disk: the failing line sets the flag that the walk tests. A file size limit of
    // 4 bytes stands in for it (a device in the log's place is never written).
    TLogFiler full(nullptr);
    ASSERT_TRUE(full.OpenLog(t.path + "/full.log"));
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    // With SIGXFSZ ignored, going past the limit makes the write fail instead of ending the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    // Only the soft limit is lowered, so it can be raised back to the saved value afterwards.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Results are taken while the limit holds and checked only after the limit and the old handler
    // are restored.
    const bool written = full.WriteLogLine("no room");
    const bool failed = full.WriteFailed();
    // CloseLog also reports failure once a write has failed.
    const bool closed = full.CloseLog();
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(closed);

    TLogFiler noSink(nullptr);  // no sink: only the file
    ASSERT_TRUE(noSink.OpenLog(t.path + "/l"));
    EXPECT_TRUE(noSink.WriteLogLine("x"));
}

// ---------------------------------------------------------------- StartEngine set-up

class StartEngineTest : public ::testing::Test {
protected:
    // The project lives in proj/ with an out/ subdirectory and demo.lpr; the settings path is
    // fixed here but the file is written by each test.
    void SetUp() override {
        project = t.path + "/proj";
        g_mkdir_with_parents((project + "/out").c_str(), 0755);
        std::ofstream(project + "/demo.lpr") << "program demo;\nbegin\nend.\n";
        settings = project + "/Tallyrun.ini";
        // Set before any run, so the log lines land in MemorySink.
        e.Sink = &sink;
    }
    void WriteSettings(const std::vector<std::pair<std::string, std::string>>& keys) {
        // Binary mode keeps the "\n" line ends exact; each call rewrites the whole file as one
        // [PROFILER] section.
        std::ofstream f(settings, std::ios::binary);
        f << "[PROFILER]\n";
        for (auto& [k, v] : keys) f << k << "=" << v << "\n";
    }
    // P1 is the mode, P2 the word size and P3 the settings path, as the error cases show; the
    // result is checked against e.ExitCode as well.
    int Run(const std::string& p1, const std::string& p2, const std::string& p3) {
        e.P1 = p1;
        e.P2 = p2;
        e.P3 = p3;
        return StartEngine(e);
    }
    // Member order matters: the directory is made first and removed last, after the variables, the
    // handler and the sink are gone.
    TempDir t;
    std::string project, settings;
    EngineState e;
    MemorySink sink;
    BoxRecorder boxes;
    EnvGuard env;
};

TEST_F(StartEngineTest, EverySetUpErrorHasItsBoxAndExitCode) {
    // Mode, word size and settings path, the PROJEKT and EXEPFAD values to write, the boxes
    // expected in order, the exit code, and the style of the last box.
    struct Case {
        const char* name;
        std::string p1, p2, p3, projekt, exepfad;
        std::vector<std::string> texts;
        int code;
        TMessageStyle lastStyle;
    };
    const std::string demo = project + "/demo.lpr";
    // Unset so the undefined-variable case cannot pick up a value from the outer environment.
    env.Unset("KES_PROJ");
    // Word size and mode errors give 10, and the mode must be upper case. A missing settings file,
    // a directory in its place, or a missing project gives 2. A missing output directory gives 3,
    // and a project without an extension gives 10 with a critical box. An undefined variable warns
    // first, then the missing-project box names the unexpanded text.
    Case cases[] = {
        {"word size 48", "INSTRU", "48", settings, demo, "", {"P2 muss 64 oder 32 sein"}, 10,
         TMessageStyle::smsWarning},
        {"empty word size", "CLEAN", "", settings, demo, "", {"P2 muss 64 oder 32 sein"}, 10,
         TMessageStyle::smsWarning},
        {"lower-case mode", "instru", "64", settings, demo, "", {"P1 muss instru oder clean sein"},
         10, TMessageStyle::smsWarning},
        {"unknown mode", "VIEW", "32", settings, demo, "", {"P1 muss instru oder clean sein"}, 10,
         TMessageStyle::smsWarning},
        {"settings missing", "INSTRU", "64", project + "/none.ini", demo, "",
         {"Datei nicht vorhanden: " + project + "/none.ini"}, 2, TMessageStyle::smsWarning},
        {"settings is a directory", "INSTRU", "64", project + "/out", demo, "",
         {"Datei nicht vorhanden: " + project + "/out"}, 2, TMessageStyle::smsWarning},
        {"project missing", "INSTRU", "64", settings, project + "/gone.lpr", "",
         {"Projekt nicht vorhanden: " + project + "/gone.lpr"}, 2, TMessageStyle::smsWarning},
        {"project variable undefined", "CLEAN", "64", settings, "$(KES_PROJ)/demo.lpr", "",
         {"Environment variable not defined: KES_PROJ",
          "Projekt nicht vorhanden: $(KES_PROJ)/demo.lpr"},
         2, TMessageStyle::smsWarning},
        {"output directory missing", "INSTRU", "64", settings, demo, project + "/nowhere",
         {"Verzeichnis nicht vorhanden: " + project + "/nowhere"}, 3, TMessageStyle::smsWarning},
        {"project without extension", "INSTRU", "64", settings, project + "/noext", "",
         {"Projekt nicht angegeben"}, 10, TMessageStyle::smsCritical},
        {"project without extension, cleaning", "CLEAN", "32", settings, project + "/noext", "",
         {"Projekt nicht angegeben"}, 10, TMessageStyle::smsCritical},
    };
    // The project without an extension must exist, so the run passes the existence check and
    // reaches the extension test.
    std::ofstream(project + "/noext") << "program x;\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes and sink lines are cleared for each case, and the settings file is rewritten.
        boxes.boxes.clear();
        sink.lines.clear();
        WriteSettings({{"PROJEKT", c.projekt}, {"EXEPFAD", c.exepfad}});
        EXPECT_EQ(Run(c.p1, c.p2, c.p3), c.code);
        EXPECT_EQ(e.ExitCode, c.code);
        EXPECT_EQ(boxes.Texts(), c.texts);
        if (!boxes.boxes.empty()) {
            EXPECT_EQ(boxes.boxes.back().buttons, 1);
            EXPECT_EQ(boxes.boxes.back().style, c.lastStyle);
        }
        // A set-up error reaches no log: no file and no sink line.
        EXPECT_FALSE(Exists(project + "/profile.log"));  // no log for a set-up error
        EXPECT_TRUE(sink.lines.empty());
    }
}

TEST_F(StartEngineTest, ASettingsFileWithAByteOrderMarkIsReadAsWithout) {
    // The settings file starts with a UTF-8 byte order mark and uses CR LF line ends; both must be
    // ignored when keys are read.
    std::ofstream(settings, std::ios::binary)
        << "\xEF\xBB\xBF[PROFILER]\r\nPROJEKT=" << project << "/demo.lpr\r\nEXEPFAD=" << project << "/out\r\n";
    EXPECT_EQ(Run("CLEAN", "64", settings), 0);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(e.ProjectPath, project + "/demo.lpr");
    EXPECT_EQ(e.OutputDir, project + "/out");
}

TEST_F(StartEngineTest, TheSettingsFilePathIsExpanded) {
    env.Set("KES_PRJ", project.c_str());
    WriteSettings({{"PROJEKT", project + "/noext"}});
    std::ofstream(project + "/noext") << "x";
    EXPECT_EQ(Run("INSTRU", "64", "$(KES_PRJ)/Tallyrun.ini"), 10);
    // The expanded path replaces P3 and becomes the application settings file.
    EXPECT_EQ(e.P3, settings);
    EXPECT_EQ(AppSettingsFile(), settings);
    // A missing file is named in its expanded form.
    EXPECT_EQ(Run("INSTRU", "64", "$(KES_PRJ)/missing.ini"), 2);
    EXPECT_EQ(boxes.boxes.back().text, "Datei nicht vorhanden: " + project + "/missing.ini");
}

TEST_F(StartEngineTest, OptionFlagsTakeExactlyOneAsOnWithTheEngineDefaults) {
    std::ofstream(project + "/noext") << "x";  // stops the run right after the settings are read
    WriteSettings({{"PROJEKT", project + "/noext"}});
    // With no option keys, each flag takes the engine's default.
    EXPECT_EQ(Run("INSTRU", "64", settings), 10);
    EXPECT_TRUE(e.OptInherited);
    EXPECT_TRUE(e.OptAutoStart);
    EXPECT_TRUE(e.OptThreads);
    EXPECT_FALSE(e.OptMainThreadOnly);
    EXPECT_TRUE(e.OptMiniMax);
    EXPECT_TRUE(e.OptCallGraph);
    EXPECT_FALSE(e.OptOnline);  // the main window's default is on, the engine's off
    EXPECT_FALSE(e.OptMultiDpr);
    EXPECT_TRUE(e.OptInitParts);
    EXPECT_TRUE(e.OptLocalProcs);
    EXPECT_TRUE(e.Is64Bit);
    EXPECT_EQ(e.MeasureUnitName, "Ticlink");
    EXPECT_EQ(e.UsesUnitList, "Ticlink, Ticlive");
    EXPECT_EQ(e.RedirectUnitName, "Ticlink");

    // Only exactly 1 turns a flag on, and 2 and 0 both turn it off. Text that is no number, or an
    // empty value, keeps the default, while "$1" is read as one.
    WriteSettings({{"PROJEKT", project + "/noext"},
                   {"INHERITED", "0"},
                   {"AUTOSTART", "2"},
                   {"THREADS", "0"},
                   {"MAINTHREADONLY", "1"},
                   {"MINIMAX", "abc"},  // not a number: the default
                   {"CALLGRAPH", "2"},
                   {"ONLINE", "1"},
                   {"MULTIDPR", "$1"},
                   {"INITIALISIERUNG", ""},
                   {"LOKALEPROZ", "0"},
                   {"DEFINITIONEN", "LCL FPC DEBUG"},
                   {"SUCHPFAD", "/s1:/s2"}});
    // A P2 of 32 clears Is64Bit; definitions and search path are kept as written.
    EXPECT_EQ(Run("CLEAN", "32", settings), 10);
    EXPECT_FALSE(e.OptInherited);
    EXPECT_FALSE(e.OptAutoStart);
    EXPECT_FALSE(e.OptThreads);
    EXPECT_TRUE(e.OptMainThreadOnly);
    EXPECT_TRUE(e.OptMiniMax);
    EXPECT_FALSE(e.OptCallGraph);
    EXPECT_TRUE(e.OptOnline);
    EXPECT_TRUE(e.OptMultiDpr);
    EXPECT_TRUE(e.OptInitParts);
    EXPECT_FALSE(e.OptLocalProcs);
    EXPECT_FALSE(e.Is64Bit);
    EXPECT_EQ(e.DefinitionsSetting, "LCL FPC DEBUG");
    EXPECT_EQ(e.SearchPathSetting, "/s1:/s2");
}

TEST_F(StartEngineTest, AnEmptyOutputDirectoryIsTheProjectDirectoryNeverTheRoot) {
    // An empty EXEPFAD falls back to the project directory: results and profile.ini go there, and
    // the stored setting and ProjectDir gain a trailing slash.
    WriteSettings({{"PROJEKT", project + "/demo.lpr"}, {"EXEPFAD", ""}});
    EXPECT_EQ(Run("CLEAN", "64", settings), 0);
    EXPECT_EQ(e.OutputDir, project);
    EXPECT_EQ(e.ResultsBase, project + "/demo.txt");
    EXPECT_EQ(ProjectSettingsFile(), project + "/profile.ini");
    EXPECT_EQ(e.ExePathSetting, project + "/");
    EXPECT_EQ(e.ProjectDir, project + "/");
    EXPECT_TRUE(Exists(project + "/profile.log"));
}

TEST_F(StartEngineTest, SettingsAreExpandedWhereTheyAreUsed) {
    env.Set("KES_PRJ", project.c_str());
    WriteSettings({{"PROJEKT", "$(KES_PRJ)/demo.lpr"},
                   {"EXEPFAD", "$KES_PRJ/out"},
                   {"SUCHPFAD", "$(KES_PRJ)/lib:$KES_PRJ/x"}});
    EXPECT_EQ(Run("CLEAN", "64", settings), 0);
    EXPECT_EQ(e.ProjectPath, project + "/demo.lpr");
    EXPECT_EQ(e.ExePathSetting, "$KES_PRJ/out");  // kept as read
    EXPECT_EQ(e.OutputDir, project + "/out");
    // The search path holds "$(", so only that form is expanded and "$KES_PRJ" stays.
    EXPECT_EQ(e.SearchPathSetting, project + "/lib:$KES_PRJ/x");
    EXPECT_EQ(e.ResultsBase, project + "/out/demo.txt");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(StartEngineTest, ARelativeProjectPathIsAnchoredInTheWorkingDirectory) {
    WriteSettings({{"PROJEKT", "demo.lpr"}, {"EXEPFAD", "out"}});
    // Relative PROJEKT and EXEPFAD are resolved against the current directory, so the test moves
    // there and restores the old directory before any check.
    gchar* old = g_get_current_dir();
    ASSERT_EQ(g_chdir(project.c_str()), 0);
    int code = Run("CLEAN", "64", settings);
    EXPECT_EQ(g_chdir(old), 0);
    g_free(old);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(e.ProjectDir, project + "/");
    EXPECT_TRUE(Exists(project + "/profile.log"));
}

TEST_F(StartEngineTest, ARunPerRunStateIsSetUpAndTheLogWritten) {
    WriteSettings({{"PROJEKT", project + "/demo.lpr"}, {"EXEPFAD", project + "/out"}});
    EXPECT_EQ(Run("INSTRU", "64", settings), 0);
    EXPECT_EQ(e.ExitCode, 0);
    // ProfDate is this run's stamp, and its decimal and hex texts are both derived from it.
    EXPECT_EQ(e.ProfDateHexText, ProfDateHex(e.ProfDate));
    EXPECT_EQ(e.ProfDateText, std::to_string(e.ProfDate));
    EXPECT_EQ(e.ProjectName, "demo");
    // IndentBlanks is 255 spaces, and the include nesting starts at zero.
    EXPECT_EQ(e.IndentBlanks, std::string(255, ' '));
    EXPECT_EQ(e.IncludeLevel, 0);
    ASSERT_TRUE(e.LogFiler);
    EXPECT_EQ(sink.shown, 1);
    // The log begins with "Executing:", an empty line, then P1, P2 and P3 indented by two spaces;
    // the file starts the same way.
    ASSERT_GE(sink.lines.size(), 3u);
    EXPECT_EQ(sink.lines[0], "Executing:");
    EXPECT_EQ(sink.lines[2], "  INSTRU 64 " + settings);
    EXPECT_EQ(GetFile(project + "/profile.log").rfind("Executing:\n\n  INSTRU 64 ", 0), 0u);
}

TEST_F(StartEngineTest, AnInstrumentRunLeavesTheEngineOptionsAndTheStampInProfileIni) {
    WriteSettings({{"PROJEKT", project + "/demo.lpr"},
                   {"EXEPFAD", project + "/out"},
                   {"THREADS", "0"},
                   {"MAINTHREADONLY", "1"},
                   {"AUTOSTART", "2"}});
    ASSERT_EQ(Run("INSTRU", "64", settings), 0);
    const std::string ini = project + "/out/profile.ini";
    // THREADS of 0 makes the project's profile.ini hold MAINTHREADONLY as 0, while the user's
    // settings keep 1.
    EXPECT_EQ(ReadIniString("PROFILER", "MAINTHREADONLY", "", ini), "0");  // only with THREADS
    EXPECT_EQ(ReadIniString("PROFILER", "THREADS", "", ini), "0");
    EXPECT_EQ(ReadIniString("PROFILER", "AUTOSTART", "", ini), "2");
    // MULTIDLL is written as 0, and PROFDATE matches the run's decimal stamp.
    EXPECT_EQ(ReadIniString("PROFILER", "MULTIDLL", "", ini), "0");
    EXPECT_EQ(ReadIniString("PROFILER", "PROFDATE", "", ini), e.ProfDateText);
    EXPECT_EQ(ReadIniString("PROFILER", "MAINTHREADONLY", "", settings), "1");  // kept as set

    // A cleaning run writes no stamp and removes the options file.
    ASSERT_EQ(Run("CLEAN", "64", settings), 0);
    // The cleaning run removed profile.ini from the output directory.
    EXPECT_FALSE(Exists(ini));
}

}  // namespace
}  // namespace kes
