// The project walker: project names, the IN-path list, the free-space probe, deletions, the
// file order, and the measurement sources that must never be instrumented themselves.
#include "instrumenter/engine/walk/walker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "engine/source_fixture.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/run/run_control.h"
#include "instrumenter/engine/reading/source_io.h"
#include "support/ini_tools.h"
#include "support/message_box.h"
#include "support/utf8_stream.h"

namespace kes {
namespace {

using testing::Crlf;
using testing::ListDir;
using testing::PathExists;
using testing::ReadBytes;
using testing::SourceFixture;
using testing::TempDir;
using testing::WriteBytes;

// Immutable files fail to be deleted or renamed even for root; false when the file system
// does not offer the flag.
bool SetImmutable(const std::string& path, bool on) {
    // The path goes into single quotes for the shell and error output is discarded, so an
    // unsupported file system, a missing chattr or a lack of rights all come back as a nonzero
    // status and thus false; callers skip their test on false.
    const std::string cmd = std::string("chattr ") + (on ? "+i" : "-i") + " '" + path + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// SetUpProjectNames derives everything from ProjectPath alone. The name keeps its letter case and
// drops the extension; the directory keeps its trailing slash, and a dot in a directory such as
// "a.b" is not taken for the extension. ".dpr" or ".dpk" in any case gives the lower-case pair
// ".dpr"/".dpk" and the masks "*.dpr"/"*.dpk". Every other extension, ".lpk" and an unknown ".x"
// included, gives ".lpr"/".lpk". Only ".lpr" itself gets the masks "*.lpr"/"*.lpk"; the rest get
// "*".
TEST(Walker, SetUpProjectNamesByExtension) {
    struct Case {
        std::string path, name, dir, mainExt, packageExt, mainMask, packageMask;
    };
    const std::vector<Case> cases = {
        {"/p/demo.lpr", "demo", "/p/", ".lpr", ".lpk", "*.lpr", "*.lpk"},
        {"/p/Demo.DPR", "Demo", "/p/", ".dpr", ".dpk", "*.dpr", "*.dpk"},
        {"/p/Pack.dpk", "Pack", "/p/", ".dpr", ".dpk", "*.dpr", "*.dpk"},
        {"/p/q/pack.lpk", "pack", "/p/q/", ".lpr", ".lpk", "*", "*"},
        {"/p/a.b/demo.x", "demo", "/p/a.b/", ".lpr", ".lpk", "*", "*"},
    };
    for (const Case& c : cases) {
        // A fresh state for each case, so no name derived from an earlier path can survive into
        // the next check.
        EngineState e;
        e.ProjectPath = c.path;
        SetUpProjectNames(e);
        EXPECT_EQ(e.ProjectName, c.name) << c.path;
        EXPECT_EQ(e.ProjectDir, c.dir) << c.path;
        EXPECT_EQ(e.MainExt, c.mainExt) << c.path;
        EXPECT_EQ(e.PackageExt, c.packageExt) << c.path;
        EXPECT_EQ(e.Walker.MainMask, c.mainMask) << c.path;
        EXPECT_EQ(e.Walker.PackageMask, c.packageMask) << c.path;
        EXPECT_EQ(e.ExePathSetting, c.dir) << c.path;  // an empty setting means the project directory
    }
}

// DprUsesFiles adds to InList each "Name in 'path'" entry whose file exists, resolved against
// ProjectDir. Traced: Forms has no path. 'src/foo.pas' would be sub/src/foo.pas and is missing.
// "IN" in capitals and the spaces around a comma still parse. '../bar.pas' leads to the fixture's
// bar.pas. An absolute path outside the project is kept. '../BAR.pas' names bar.pas again and is
// not added a second time. 'none.pas' and 'src' yield nothing.
TEST(Walker, DprUsesFilesKeepsExistingInPathsOnce) {
    SourceFixture f;
    ::mkdir((f.dir / "src").c_str(), 0755);
    ::mkdir((f.dir / "sub").c_str(), 0755);
    WriteBytes(f.dir / "src/foo.pas", "unit foo;\r\n");
    WriteBytes(f.dir / "bar.pas", "unit bar;\r\n");
    TempDir outside;
    WriteBytes(outside / "far.pas", "unit far;\r\n");
    f.e.ProjectDir = f.dir.Path + "/sub/";  // so that ".." leads to the fixture directory
    f.e.UsesText = " Forms, Foo in 'src/foo.pas', Bar IN '../bar.pas' , Far in '" + outside.Path +
                   "/far.pas', Again in '../BAR.pas', Gone in 'none.pas', Dir in 'src'";
    DprUsesFiles(f.e);
    // src/foo.pas is relative to the project directory (sub/), where it does not exist.
    EXPECT_EQ(f.e.InList, (std::vector<std::string>{f.dir.Path + "/bar.pas", outside.Path + "/far.pas"}));
    // The uses text is emptied by the call once its entries have been taken.
    EXPECT_TRUE(f.e.UsesText.empty());
}

TEST(Walker, DprUsesFilesFindsInPathsAsTheCompilerDoes) {
    SourceFixture f;
    for (const char* d : {"sub", "UP"}) ::mkdir((f.dir / d).c_str(), 0755);
    for (const char* n : {"a.pas", "sub/b.pas", "sub/dd.pas", "UP/EE.PAS", "sub/CC.pas"})
        WriteBytes(f.dir / n, "unit x;\r\n");
    // d ends in "/", so each expected entry is a plain join with no doubled separator.
    const std::string d = f.dir.Path + "/";
    // Two paths on one line as the uses clause collects them, "\" as a separator, other letter
    // cases, and names of one file written in two ways.
    f.e.UsesText = "A in './a.pas', B in 'sub\\b.pas', D in 'Sub/DD.PAS', E in 'up/ee.pas',"
                   "C in 'SUB/cc.pas', Again in 'sub/../a.pas', Twice in 'sub//b.pas'";
    DprUsesFiles(f.e);
    // SUB/cc.pas is neither sub/CC.pas in lower nor in upper case: the compiler misses it too.
    EXPECT_EQ(f.e.InList, (std::vector<std::string>{d + "a.pas", d + "sub/b.pas", d + "sub/dd.pas",
                                                     d + "UP/EE.PAS"}));
}

// ProbeFreeSpace returns the number of bytes it could reserve in the directory, or 0. A user file
// is planted under "R$R$R$1" first. The probes of 4096 bytes and 4 << 20 = 4 MiB each return
// exactly what was asked, and must leave that file byte for byte and leave no file of their own
// behind. 1 << 52 bytes is 4 PiB, so that probe gets 0, as does one aimed at a directory that does
// not exist.
TEST(Walker, ProbeNeverTouchesAnExistingFileAndLeavesNothing) {
    // Without the wait (as in tests) and with the real one, which waits for the space.
    for (const std::int32_t wait : {0, 100}) {
        // Failures carry the wait value, since both passes run the same checks.
        SCOPED_TRACE(wait);
        SourceFixture f;
        f.e.Walker.ProbeWaitMs = wait;
        WriteBytes(f.dir / "R$R$R$1", "the user's own file");
        EXPECT_EQ(ProbeFreeSpace(f.e, f.dir.Path, 4096), 4096);
        EXPECT_EQ(ProbeFreeSpace(f.e, f.dir.Path, 4 << 20), 4 << 20);
        EXPECT_EQ(ReadBytes(f.dir / "R$R$R$1"), "the user's own file");
        EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"R$R$R$1"});
        EXPECT_EQ(f.e.Walker.ProbeCounter, 3);
        // More than the disk holds cannot be reserved.
        EXPECT_EQ(ProbeFreeSpace(f.e, f.dir.Path, std::int64_t(1) << 52), 0);
        EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"R$R$R$1"});
        // A directory that cannot take the probe: nothing reserved.
        EXPECT_EQ(ProbeFreeSpace(f.e, f.dir / "missing", 10), 0);
    }
}

// Only a file that is really removed yields a "Deleted" line. A missing path and a directory give
// no line and no error. A file the system refuses to delete gives a line starting "*** Could not
// delete" with the path, and raises ErrorCount by one.
TEST(Walker, DeleteWithLogReportsOnlyRealDeletions) {
    SourceFixture f;
    WriteBytes(f.dir / "a.txt", "x");
    ::mkdir((f.dir / "d.txt").c_str(), 0755);
    DeleteWithLog(f.e, f.dir / "a.txt");
    DeleteWithLog(f.e, f.dir / "missing.txt");
    DeleteWithLog(f.e, f.dir / "d.txt");
    EXPECT_EQ(f.sink.Lines, std::vector<std::string>{"Deleted " + f.dir / "a.txt"});
    EXPECT_EQ(f.e.ErrorCount, 0);
    WriteBytes(f.dir / "kept.txt", "x");
    // On a skip the checks above have already passed, so the quiet cases are still covered.
    if (!SetImmutable(f.dir / "kept.txt", true)) GTEST_SKIP() << "no immutable flag here";
    DeleteWithLog(f.e, f.dir / "kept.txt");
    // The flag is cleared before any assertion can end the test, so TempDir can still remove the
    // file.
    SetImmutable(f.dir / "kept.txt", false);
    EXPECT_TRUE(PathExists(f.dir / "kept.txt"));
    ASSERT_EQ(f.sink.Lines.size(), 2u);
    // rfind(..., 0) == 0 is a prefix check, since the logged line goes on after the path.
    EXPECT_EQ(f.sink.Lines[1].rfind("*** Could not delete " + f.dir / "kept.txt", 0), 0u);
    EXPECT_EQ(f.e.ErrorCount, 1);
}

// With the directory itself immutable, no entry in it can be created or renamed, so ProcessFile
// ends with kErrRename. The source keeps its bytes and no temporary file remains beside it.
TEST(Walker, ProcessFileRefusesAFileThatCannotBeRenamed) {
    SourceFixture f;
    WriteBytes(f.dir / "a.pas", "{$IFDEF PROFILE} x {$ENDIF}\r\nunit a;\r\n");
    if (!SetImmutable(f.dir.Path, true)) GTEST_SKIP() << "no immutable flag here";
    const std::int32_t r = ProcessFile(f.e, f.dir / "a.pas", 1, false);
    // Cleared before the checks for the same reason as above: the directory must be writable again
    // for the fixture to clean up.
    SetImmutable(f.dir.Path, false);
    EXPECT_EQ(r, kErrRename);
    EXPECT_EQ(ReadBytes(f.dir / "a.pas"), "{$IFDEF PROFILE} x {$ENDIF}\r\nunit a;\r\n");
    EXPECT_EQ(ListDir(f.dir.Path), std::vector<std::string>{"a.pas"});
}

// A project in a temporary directory, run through the engine's entry as the main window does.
struct Project {
    // Members are built in declaration order, so root exists before this body creates proj and
    // prog in it. ProgramDir points at prog/, where a test puts the measurement sources that a run
    // then copies into its output directory.
    Project() {
        ::mkdir((root / "proj").c_str(), 0755);
        ::mkdir((root / "prog").c_str(), 0755);
        e.ProgramDir = root / "prog/";
        // Every log line of a run goes to sink, which FileLines and the tests read.
        e.Sink = &sink;
        // Every message box is recorded instead of shown and answered with 1. The handler in force
        // before is kept in old.
        old = SetMessageBoxHandler([this](const std::string& text, std::uint16_t, TMessageStyle) {
            boxes.push_back(text);
            return 1;
        });
    }
    // Restores the earlier handler. root is declared first and so is destroyed last, after the
    // state that still names its paths.
    ~Project() { SetMessageBoxHandler(old); }
    std::string Dir() const { return root / "proj"; }
    void File(const std::string& name, const std::vector<std::string>& lines) { WriteBytes(Dir() + "/" + name, Crlf(lines)); }
    // Each run writes a fresh Tallyrun.ini in the project directory. It holds the full project
    // path under PROJEKT, exePath as given (empty allowed) under EXEPFAD and searchPath under
    // SUCHPFAD, and the engine is then started on it the way the main window does. The same
    // EngineState serves every run of one Project, so whatever a run leaves in it is seen by the
    // next.
    int Run(const std::string& mode, const std::string& project, const std::string& exePath,
            const std::string& searchPath = "") {
        const std::string ini = Dir() + "/Tallyrun.ini";
        WriteBytes(ini, "[PROFILER]\nPROJEKT=" + Dir() + "/" + project + "\nEXEPFAD=" + exePath +
                            "\nSUCHPFAD=" + searchPath + "\n");
        // Each run's checks see only the lines of that run.
        sink.Lines.clear();
        e.P1 = mode;
        e.P2 = "64";
        e.P3 = ini;
        // The value is StartEngine's. The tests read 0 as "no set-up error"; a failed run shows in
        // RunFailed instead.
        return StartEngine(e);
    }
    // The walker logs each file it takes as a line starting with "   --- ". substr(7) drops those
    // seven characters and leaves the file name, in the order the files were taken.
    std::vector<std::string> FileLines() const {
        std::vector<std::string> out;
        for (const auto& l : sink.Lines)
            if (l.rfind("   --- ", 0) == 0) out.push_back(l.substr(7));
        return out;
    }
    TempDir root;
    testing::LinesSink sink;
    EngineState e;
    std::vector<std::string> boxes;
    MessageBoxHandler old;
};

// A minimal unit. UnitLines copies it and puts the given name into the first line.
const std::vector<std::string> kUnit = {"unit NAME;", "interface", "implementation", "end."};

std::vector<std::string> UnitLines(const std::string& name) {
    std::vector<std::string> lines = kUnit;
    lines[0] = "unit " + name + ";";
    return lines;
}

// The file order of one run is checked exactly. In the second case demo.lpr, the project, comes
// first although a.lpr and b.lpr sort before it, and b.lpr precedes a.lpr. The .pas units follow
// all program files in both cases.
TEST(Walker, ProgramFilesFirstThenUnits) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {{"demo.lpr", "other.lpr", "a.pas", "b.pas"}, {"demo.lpr", "other.lpr", "a.pas", "b.pas"}},
        {{"a.lpr", "b.lpr", "demo.lpr", "x.pas"}, {"demo.lpr", "b.lpr", "a.lpr", "x.pas"}},
    };
    for (const Case& c : cases) {
        Project p;
        for (const auto& name : c.files) {
            // substr(0, size - 4) strips ".lpr" or ".pas", so "demo.lpr" becomes "program demo;"
            // and "a.pas" a unit named a.
            if (name.find(".lpr") != std::string::npos) p.File(name, {"program " + name.substr(0, name.size() - 4) + ";", "begin", "end."});
            else p.File(name, UnitLines(name.substr(0, name.size() - 4)));
        }
        ASSERT_EQ(p.Run("INSTRU", "demo.lpr", p.Dir()), 0);
        EXPECT_EQ(p.FileLines(), c.order);
    }
}

// ticlink.pas and ticlive.pas start with "//PROFILE-NO" and lie in the program directory. With an
// empty output setting, the run's copy of ticlink.pas lands in the walked project directory. It
// must come out unchanged and never appear among the taken files, while a.pas is instrumented.
TEST(Walker, MeasurementSourcesInTheOutputDirectoryAreNeverInstrumented) {
    Project p;
    const std::vector<std::string> link = {"//PROFILE-NO", "unit Ticlink;", "interface",
                                           "procedure TicStop;", "implementation", "procedure TicStop;",
                                           "begin", "end;", "end."};
    WriteBytes(p.root / "prog/ticlink.pas", Crlf(link));
    WriteBytes(p.root / "prog/ticlive.pas", Crlf({"//PROFILE-NO", "unit Ticlive;", "interface", "implementation", "end."}));
    p.File("demo.lpr", {"program demo;", "begin", "end."});
    p.File("a.pas", {"unit a;", "interface", "implementation", "procedure X;", "begin", "end;", "end."});
    // The output directory is the project directory: the copies lie in the walked directory.
    ASSERT_EQ(p.Run("INSTRU", "demo.lpr", ""), 0);
    EXPECT_EQ(ReadBytes(p.Dir() + "/ticlink.pas"), Crlf(link));
    EXPECT_EQ(p.FileLines(), (std::vector<std::string>{"demo.lpr", "a.pas"}));
    // The marker shows that a.pas really went through instrumentation.
    EXPECT_NE(ReadBytes(p.Dir() + "/a.pas").find("{$IFDEF PROFILE}"), std::string::npos);
    // A second run finds the copies from the first and still leaves them alone.
    ASSERT_EQ(p.Run("INSTRU", "demo.lpr", ""), 0);
    EXPECT_EQ(ReadBytes(p.Dir() + "/ticlink.pas"), Crlf(link));
    EXPECT_EQ(p.FileLines(), (std::vector<std::string>{"demo.lpr", "a.pas"}));
    // Cleaning removes the copies without log lines.
    ASSERT_EQ(p.Run("CLEAN", "demo.lpr", ""), 0);
    EXPECT_FALSE(PathExists(p.Dir() + "/ticlink.pas"));
    EXPECT_FALSE(PathExists(p.Dir() + "/ticlive.pas"));
    // a.pas comes back byte for byte, CR LF endings included.
    EXPECT_EQ(ReadBytes(p.Dir() + "/a.pas"),
              Crlf({"unit a;", "interface", "implementation", "procedure X;", "begin", "end;", "end."}));
}

// Clean takes a file for an instrumented one by its head as the walker reads it (the first bytes
// only, whatever ends the lines): the header's first line itself, on line 1 or 2. A quote of it
// leaves the user's file as it is, its look-alike of an inserted line too.
TEST(Walker, CleanKnowsAnInstrumentedFileOnlyByItsWholeHeaderLine) {
    // h and o are header lines built by the same function with its flag false and true; the case
    // with a byte order mark uses o, the others h. Every cleaned result drops the header line and
    // the OptimisationOffLine line and keeps all else, including the mark and a user's line before
    // the header. A header alone, without any line end, cleans to an empty file. Where the header
    // is quoted or stands after code, the file is left whole, the inserted-looking line with it.
    const std::string h = MarkupHeaderLine(1, false), o = MarkupHeaderLine(1, true);
    const std::string body = "unit a;\r\n" + OptimisationOffLine() + "\r\nend.\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        std::string cleaned;
        bool left = false;  // the file stays byte for byte
    };
    const std::vector<Case> cases = {
        {"CR LF", h + "\r\n" + body, "unit a;\r\nend.\r\n"},
        {"LF", h + "\nunit a;\n" + OptimisationOffLine() + "\nend.\n", "unit a;\nend.\n"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + o + "\r\n" + body, "\xEF\xBB\xBFunit a;\r\nend.\r\n"},
        {"on line 2", "// mine\r\n" + h + "\r\n" + body, "// mine\r\nunit a;\r\nend.\r\n"},
        {"a file of one line", h, ""},
        {"quoted on line 1", "// " + h + "\r\n" + body, "", true},
        {"quoted on line 2", "unit a;\r\n{ " + h + " }\r\n" + OptimisationOffLine() + "\r\nend.\r\n", "", true},
        {"among code", "unit a; " + h + "\r\n" + OptimisationOffLine() + "\r\nend.\r\n", "", true},
    };
    // A fresh Project per case, so a file cleaned in one case cannot affect another.
    for (const Case& c : cases) {
        Project p;
        p.File("demo.lpr", {"program demo;", "begin", "end."});
        WriteBytes(p.Dir() + "/a.pas", c.bytes);
        // The output setting is the project directory, so the run's own files land beside a.pas.
        ASSERT_EQ(p.Run("CLEAN", "demo.lpr", p.Dir()), 0) << c.what;
        EXPECT_EQ(ReadBytes(p.Dir() + "/a.pas"), c.left ? c.bytes : c.cleaned) << c.what;
    }
}

// Clean deletes, in the output directory, the results files named after the project (demo.txt,
// .tx2, .tx3, .nev), ticroster.asc, profile.ini and writable .hst files, each with a "Deleted"
// line in that order. ticlink.pas, ticbundl.lpk and libticmeter64.so also go, but without a line.
// keep.pas, libticmeter.so, the read-only ro.hst and the directory dir.hst all stay.
TEST(Walker, CleaningDeletesTheRunFilesOfTheOutputDirectoryOnly) {
    Project p;
    ::mkdir((p.Dir() + "/out").c_str(), 0755);
    p.File("demo.lpr", {"program demo;", "begin", "end."});
    const std::string out = p.Dir() + "/out";
    for (const char* n : {"demo.txt", "demo.tx2", "demo.tx3", "demo.nev", "ticroster.asc", "profile.ini", "a.hst",
                          "b.hst", "ticlink.pas", "ticbundl.lpk", "libticmeter64.so", "libticmeter.so", "keep.pas"})
        WriteBytes(out + "/" + n, "x");
    WriteBytes(out + "/ro.hst", "x");
    ::chmod((out + "/ro.hst").c_str(), 0444);
    ::mkdir((out + "/dir.hst").c_str(), 0755);
    ASSERT_EQ(p.Run("CLEAN", "demo.lpr", out), 0);
    EXPECT_EQ(ListDir(out), (std::vector<std::string>{"dir.hst", "keep.pas", "libticmeter.so", "ro.hst"}));
    std::vector<std::string> deleted;
    for (const auto& l : p.sink.Lines)
        if (l.rfind("Deleted ", 0) == 0) deleted.push_back(l.substr(8));
    EXPECT_EQ(deleted, (std::vector<std::string>{out + "/demo.txt", out + "/demo.tx2", out + "/demo.tx3",
                                                 out + "/demo.nev", out + "/ticroster.asc", out + "/profile.ini",
                                                 out + "/a.hst", out + "/b.hst"}));
}

// A run into an output directory writes profile.ini with its [PROFILER] options and starts
// ticroster.asc. RESULTNAME is the project name, and PROFDATE equals the date text kept in the
// engine state. The roster's first line, checked as a prefix, is the Ticlink entry numbered 1 with
// a path in the output directory, even though demo.lpr has no procedure of its own.
TEST(Walker, InstrumentingWritesTheOptionsAndTheProcedureListHead) {
    Project p;
    ::mkdir((p.Dir() + "/out").c_str(), 0755);
    p.File("demo.lpr", {"program demo;", "begin", "end."});
    const std::string out = p.Dir() + "/out";
    ASSERT_EQ(p.Run("INSTRU", "demo.lpr", out), 0);
    const std::string ini = out + "/profile.ini";
    EXPECT_EQ(ReadIniString("PROFILER", "INHERITED", "", ini), "1");
    EXPECT_EQ(ReadIniString("PROFILER", "MULTIDLL", "", ini), "0");
    EXPECT_EQ(ReadIniString("PROFILER", "AUTOSTART", "", ini), "1");
    EXPECT_EQ(ReadIniString("PROFILER", "MAINTHREADONLY", "", ini), "0");
    EXPECT_EQ(ReadIniString("PROFILER", "PROFDATE", "", ini), p.e.ProfDateText);
    EXPECT_EQ(ReadIniString("PROFILER", "RESULTNAME", "", ini), "demo");
    const std::string roster = ReadBytes(out + "/ticroster.asc");
    EXPECT_EQ(roster.rfind("1,Ticlink-Application.Process/HandleMessages;" + out + "/Ticlink.pas;230\r\n", 0), 0u);
    // No failure and no message box when every file could be written.
    EXPECT_FALSE(p.e.RunFailed);
    EXPECT_TRUE(p.boxes.empty());
}

// The run's own files: a failure to write one is a "***" line before the summary, a box, and a
// failed run; the sources are instrumented all the same.
TEST(Walker, OutputFilesThatCannotBeWrittenFailTheRun) {
    struct Case {
        const char* name;
        std::function<void(const std::string& out)> spoil;
        std::string failure;  // the logged line without "*** ", and the box text
    };
    // One Project serves both cases. out is wiped and recreated before each, so neither case sees
    // files or directories left by the other.
    Project p;
    const std::string out = p.Dir() + "/out";
    // These save operations report a full disk for ticroster.asc. Only the first case installs
    // them.
    testing::FullDiskFor fullList("ticroster.asc");
    const std::vector<Case> cases = {
        {"procedure list on a full disk", [&](const std::string&) { SetSaveOps(&fullList); },
         "Cannot write the procedure list " + out + "/ticroster.asc: No space left on device"},
        {"profile.ini is a directory", [&](const std::string& o) { ::mkdir((o + "/profile.ini").c_str(), 0755); },
         "Cannot write the measurement options to " + out + "/profile.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + out + "'").c_str());
        ::mkdir(out.c_str(), 0755);
        p.File("demo.lpr", {"program demo;", "begin", "end."});
        p.File("a.pas", {"unit a;", "interface", "implementation", "procedure X;", "begin", "end;", "end."});
        p.boxes.clear();
        c.spoil(out);
        const int code = p.Run("INSTRU", "demo.lpr", out);
        // Removed before any check, so a failed assertion cannot leave the full-disk operations in
        // force for the next case or later tests.
        SetSaveOps(nullptr);
        EXPECT_EQ(code, 0);  // no set-up error: the program goes on
        EXPECT_TRUE(p.e.RunFailed);
        EXPECT_EQ(p.boxes, std::vector<std::string>{c.failure});
        // "TicEnter" in a.pas shows the sources were instrumented although the run failed.
        EXPECT_NE(ReadBytes(p.Dir() + "/a.pas").find("TicEnter"), std::string::npos);
        const auto& l = p.sink.Lines;
        ASSERT_GE(l.size(), 4u);
        // The failure line is fourth from the end, just before a blank line and the two summary
        // lines. The summary counts the single method X and this one error.
        EXPECT_EQ(l[l.size() - 4], "*** " + c.failure);
        EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()),
                  (std::vector<std::string>{"", " 1  methods instrumented !", " No of errors/warnings: 1"}));
    }
}

// A profile.log that is a directory cannot be opened as the run log. In both modes the run fails
// at once: a single box names the path and the system's reason, nothing is logged, a.pas keeps its
// bytes and out stays empty.
TEST(Walker, ARunLogThatCannotBeCreatedFailsTheRunBeforeAnyFile) {
    Project p;
    const std::vector<std::string> unit = {"unit a;", "interface", "implementation", "procedure X;", "begin", "end;", "end."};
    p.File("demo.lpr", {"program demo;", "begin", "end."});
    p.File("a.pas", unit);
    ::mkdir((p.Dir() + "/profile.log").c_str(), 0755);
    ::mkdir((p.Dir() + "/out").c_str(), 0755);
    for (const char* mode : {"INSTRU", "CLEAN"}) {
        SCOPED_TRACE(mode);
        p.boxes.clear();
        // 0 although the run failed: only RunFailed tells.
        EXPECT_EQ(p.Run(mode, "demo.lpr", p.Dir() + "/out"), 0);
        EXPECT_TRUE(p.e.RunFailed);
        EXPECT_EQ(p.boxes, std::vector<std::string>{"Cannot create the run log " + p.Dir() + "/profile.log: Is a directory"});
        EXPECT_TRUE(p.sink.Lines.empty());
        EXPECT_EQ(ReadBytes(p.Dir() + "/a.pas"), Crlf(unit));
        EXPECT_TRUE(ListDir(p.Dir() + "/out").empty());
    }
}

// An output directory that exists but refuses new entries must be reported as not writable, never
// as missing. The run fails and demo.lpr keeps its bytes.
TEST(Walker, AnOutputDirectoryThatCannotBeWrittenIsNotCalledMissing) {
    Project p;
    const std::string out = p.Dir() + "/out";
    ::mkdir(out.c_str(), 0755);
    p.File("demo.lpr", {"program demo;", "begin", "end."});
    if (!SetImmutable(out, true)) GTEST_SKIP() << "no immutable flag here";
    const int code = p.Run("INSTRU", "demo.lpr", out);
    // The flag is cleared before any check so the temporary tree can still be removed.
    SetImmutable(out, false);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(p.e.RunFailed);
    EXPECT_EQ(ReadBytes(p.Dir() + "/demo.lpr"), Crlf({"program demo;", "begin", "end."}));
    bool told = false;
    for (const auto& l : p.sink.Lines) {
        EXPECT_EQ(l.find("does not exist"), std::string::npos) << l;
        told = told || l.rfind("*** Directory can not be written: " + out, 0) == 0;
    }
    EXPECT_TRUE(told);
}

// Every file of a run goes to one output directory: an empty setting and "/" both mean the
// project directory; a trailing slash is dropped. No path is printed with "//".
TEST(Walker, OneOutputDirectoryForEveryFileOfTheRun) {
    Project p;
    const std::string out = p.Dir() + "/out";
    ::mkdir(out.c_str(), 0755);
    struct Case {
        std::string exepfad, dir;
    };
    // "" and "/" both give the project directory, not the file system root, and "out/" and "out//"
    // give out. Each case checks that OutputDir, the results base, ProjectSettingsFile(),
    // profile.ini's keys and the roster's Ticlink path all agree on that one directory.
    const std::vector<Case> cases = {{"", p.Dir()}, {"/", p.Dir()}, {out + "/", out}, {out + "//", out}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exepfad);
        // Rewritten for each case, so every run starts from the plain source.
        p.File("demo.lpr", {"program demo;", "begin", "end."});
        ASSERT_EQ(p.Run("INSTRU", "demo.lpr", c.exepfad), 0);
        EXPECT_FALSE(p.e.RunFailed);
        EXPECT_EQ(p.e.OutputDir, c.dir);
        EXPECT_EQ(p.e.ResultsBase, c.dir + "/demo.txt");
        EXPECT_EQ(ProjectSettingsFile(), c.dir + "/profile.ini");
        EXPECT_EQ(ReadIniString("PROFILER", "PROFDATE", "", c.dir + "/profile.ini"), p.e.ProfDateText);
        EXPECT_EQ(ReadIniString("PROFILER", "MULTIDLL", "", c.dir + "/profile.ini"), "0");
        const std::string roster = ReadBytes(c.dir + "/ticroster.asc");
        EXPECT_EQ(roster.rfind("1,Ticlink-Application.Process/HandleMessages;" + c.dir + "/Ticlink.pas;230\r\n", 0), 0u)
            << roster;
        for (const auto& l : p.sink.Lines) EXPECT_EQ(l.find("//"), std::string::npos) << l;

        // Result files of kinds that Clean deletes, so the clean below has them to remove.
        for (const char* n : {"demo.txt", "demo.nev", "a.hst"}) WriteBytes(c.dir + "/" + n, "x");
        ASSERT_EQ(p.Run("CLEAN", "demo.lpr", c.exepfad), 0);
        std::vector<std::string> deleted;
        for (const auto& l : p.sink.Lines) {
            EXPECT_EQ(l.find("//"), std::string::npos) << l;
            if (l.rfind("Deleted ", 0) == 0) deleted.push_back(l.substr(8));
        }
        // The roster and profile.ini come from the run above. They are deleted between the results
        // files and the .hst file, all from the same directory.
        EXPECT_EQ(deleted, (std::vector<std::string>{c.dir + "/demo.txt", c.dir + "/demo.nev", c.dir + "/ticroster.asc",
                                                     c.dir + "/profile.ini", c.dir + "/a.hst"}));
    }
}

// The main window keeps one engine state for all its runs: a search-path directory reached
// through a link counts as where the link leads at this run, not at an earlier one.
TEST(Walker, ASearchDirectoryLinkIsFollowedAnewByEveryRun) {
    Project p;
    for (const char* d : {"a", "b"}) ::mkdir((p.root / d).c_str(), 0755);
    const std::vector<std::string> unit = {"unit u;", "interface", "implementation", "procedure X;", "begin", "end;", "end."};
    WriteBytes(p.root / "a/u.pas", Crlf(unit));
    WriteBytes(p.root / "b/u.pas", Crlf(unit));
    // A's include, reached from the project by a path of its own.
    WriteBytes(p.root / "a/x.inc", Crlf({"procedure Y;", "begin", "end;"}));
    p.File("demo.lpr", {"program demo;", "uses u;", "{$I ../a/x.inc}", "begin", "end."});
    const std::string lib = p.Dir() + "/lib";
    // lib in the project directory becomes a link to root/a.
    ASSERT_EQ(::symlink((p.root / "a").c_str(), lib.c_str()), 0);
    ASSERT_EQ(p.Run("INSTRU", "demo.lpr", p.Dir(), lib), 0);
    ASSERT_NE(ReadBytes(p.root / "a/u.pas").find("TicEnter"), std::string::npos);
    ASSERT_EQ(p.Run("CLEAN", "demo.lpr", p.Dir(), lib), 0);
    ASSERT_EQ(ReadBytes(p.root / "a/u.pas"), Crlf(unit));
    // The link now leads to b: a is no project directory any more, and is never written.
    ASSERT_EQ(::unlink(lib.c_str()), 0);
    ASSERT_EQ(::symlink((p.root / "b").c_str(), lib.c_str()), 0);
    ASSERT_EQ(p.Run("INSTRU", "demo.lpr", p.Dir(), lib), 0);
    EXPECT_NE(ReadBytes(p.root / "b/u.pas").find("TicEnter"), std::string::npos);
    EXPECT_EQ(ReadBytes(p.root / "a/x.inc"), Crlf({"procedure Y;", "begin", "end;"}));
    // Only the two original files: the run created no temporary or backup file in a.
    EXPECT_EQ(ListDir(p.root / "a"), (std::vector<std::string>{"u.pas", "x.inc"}));
    ASSERT_EQ(p.Run("CLEAN", "demo.lpr", p.Dir(), lib), 0);
    EXPECT_EQ(ReadBytes(p.root / "b/u.pas"), Crlf(unit));
}

TEST(Walker, NumberingLimitStopsTheRunAfterTheFile) {
    Project p;
    p.File("demo.lpr", {"program demo;", "begin", "end."});
    p.File("a.pas", {"unit a;", "interface", "implementation", "procedure X;", "begin", "end;", "end."});
    p.File("b.pas", {"unit b;", "interface", "implementation", "procedure Y;", "begin", "end;", "end."});
    // StartEngine is bypassed here. The names and output directory are set by hand, InitEngine
    // prepares the state and RunWorker is called directly, so the procedure counter can be set
    // just before the walk.
    p.e.ProjectPath = p.Dir() + "/demo.lpr";
    p.e.OutputDir = p.Dir();
    p.e.ExePathSetting = p.Dir();
    SetUpProjectNames(p.e);
    InitEngine(p.e);
    p.e.Walker.ProbeWaitMs = 0;
    p.e.NextProcNumber = 63999;  // a.pas takes the last number
    // RunWorker returns true although the walk stopped early; the stop shows in the log, the box
    // and RunFailed.
    EXPECT_TRUE(RunWorker(p.e, 0));
    p.e.ProcListStream.reset();
    // The walk stops after the file that reached the limit: a.pas is instrumented whole, while
    // b.pas is left byte for byte.
    EXPECT_NE(ReadBytes(p.Dir() + "/a.pas").find("TicEnter"), std::string::npos);
    EXPECT_EQ(ReadBytes(p.Dir() + "/b.pas"), Crlf({"unit b;", "interface", "implementation", "procedure Y;", "begin", "end;", "end."}));
    ASSERT_GE(p.sink.Lines.size(), 3u);
    const std::vector<std::string> tail(p.sink.Lines.end() - 3, p.sink.Lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"*** More than 64000 procedures",
                                              "*** your application is too large for profiler !",
                                              "*** Do not forget to clean your sources."}));
    // profile.log holds every line sent to the sink, each ended by "\n", so the run log and the
    // sink agree line for line.
    EXPECT_EQ(ReadBytes(p.Dir() + "/profile.log"), [&] {
        std::string all;
        for (const auto& l : p.sink.Lines) all += l + "\n";
        return all;
    }());
    ASSERT_EQ(p.boxes.size(), 1u);
    // The single box carries the same three messages without "*** ", joined by "\r".
    EXPECT_EQ(p.boxes[0], "More than 64000 procedures\ryour application is too large for profiler !\r"
                          "Do not forget to clean your sources.");
    EXPECT_TRUE(p.e.RunFailed);  // a stopped run is no finished run
    // The instrumented file is listed all the same.
    EXPECT_NE(ReadBytes(p.Dir() + "/ticroster.asc").find("63999,a-X;"), std::string::npos);
}

TEST(Walker, EmptyOutputSettingNeverReachesTheRootDirectory) {
    // Run control fills an empty output directory; the walker must not turn a left-over
    // empty text into "/" either.
    Project p;
    p.File("demo.lpr", {"program demo;", "begin", "end."});
    WriteBytes(p.Dir() + "/demo.txt", "x");
    p.e.ProjectPath = p.Dir() + "/demo.lpr";
    SetUpProjectNames(p.e);
    InitEngine(p.e);
    // OutputDir and ResultsBase are spoiled after InitEngine, the results base pointing at the
    // root. The clean must still delete demo.txt in the project directory and log only paths under
    // it.
    p.e.OutputDir.clear();
    p.e.ResultsBase = "/demo.txt";
    p.e.Walker.ProbeWaitMs = 0;
    p.e.P1 = "CLEAN";
    // With P1 set to "CLEAN", RunWorker performs the clean directly, without Run's ini file.
    EXPECT_TRUE(RunWorker(p.e, 1));
    EXPECT_FALSE(PathExists(p.Dir() + "/demo.txt"));
    for (const auto& l : p.sink.Lines) {
        if (l.rfind("Deleted ", 0) == 0) {
            EXPECT_EQ(l.rfind("Deleted " + p.Dir() + "/", 0), 0u) << l;
        }
    }
}

}  // namespace
}  // namespace kes
