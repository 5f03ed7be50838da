// Which files a run takes, through the engine's entry as the main window calls it: sources a
// killed run left as backups, Free Pascal's ".pp" files and programs in plain source files,
// read-only files, and a run that finds nothing to do.
#include <algorithm>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/source_fixture.h"
#include "instrumenter/engine/run/run_control.h"
#include "support/message_box.h"

namespace kes {
namespace {

using testing::Crlf;
using testing::ListDir;
using testing::PathExists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

struct EngineRun {
    EngineRun() {
        ::mkdir(Dir().c_str(), 0755);
        ::mkdir((root / "prog").c_str(), 0755);
        e.ProgramDir = root / "prog/";
        e.Sink = &sink;
        e.Walker.ProbeWaitMs = 0;
        old = SetMessageBoxHandler([this](const std::string& text, std::uint16_t, TMessageStyle) {
            boxes.push_back(text);
            return 1;
        });
    }
    ~EngineRun() { SetMessageBoxHandler(old); }
    std::string Dir() const { return root / "proj"; }
    std::string At(const std::string& name) const { return Dir() + "/" + name; }
    void File(const std::string& name, const std::vector<std::string>& lines) { WriteBytes(At(name), Crlf(lines)); }
    int Start(const std::string& mode, const std::string& project, const std::string& searchPath = "") {
        const std::string ini = At("Tallyrun.ini");
        WriteBytes(ini, "[PROFILER]\nPROJEKT=" + At(project) + "\nEXEPFAD=" + Dir() + "\nSUCHPFAD=" + searchPath + "\n");
        sink.Lines.clear();
        boxes.clear();
        e.P1 = mode;
        e.P2 = "64";
        e.P3 = ini;
        return StartEngine(e);
    }
    // The processed files' lines ("   --- " + name).
    std::vector<std::string> FileLines() const {
        std::vector<std::string> out;
        for (const auto& l : sink.Lines)
            if (l.rfind("   --- ", 0) == 0 && l.rfind("   --- ---", 0) != 0) out.push_back(l.substr(7));
        return out;
    }
    std::vector<std::string> Starred() const {
        std::vector<std::string> out;
        for (const auto& l : sink.Lines)
            if (l.rfind("*** ", 0) == 0) out.push_back(l);
        return out;
    }
    bool Has(const std::string& line) const {
        return std::find(sink.Lines.begin(), sink.Lines.end(), line) != sink.Lines.end();
    }
    TempDir root;
    testing::LinesSink sink;
    EngineState e;
    std::vector<std::string> boxes;
    MessageBoxHandler old;
};

std::vector<std::string> Unit(const std::string& name, const std::string& extra = "") {
    std::vector<std::string> lines = {"unit " + name + ";", "interface", "implementation"};
    if (!extra.empty()) lines.push_back(extra);
    lines.insert(lines.end(), {"procedure P" + name + ";", "begin", "end;", "end."});
    return lines;
}

bool Instrumented(const std::string& path) { return ReadBytes(path).find("TicEnter") != std::string::npos; }

TEST(WalkerSources, ARunStartsByPuttingBackSourcesLeftOnlyAsBackups) {
    EngineRun r;
    ::mkdir(r.At("lib").c_str(), 0755);
    r.File("demo.lpr_SAV", {"program demo;", "uses u;", "begin", "end."});
    r.File("u.pas_SAV", Unit("u", "{$I x.inc}"));
    r.File("lib/x.inc_SAV", {"procedure X;", "begin", "end;"});
    ASSERT_EQ(r.Start("INSTRU", "demo.lpr", r.At("lib")), 0);
    EXPECT_EQ(r.FileLines(), (std::vector<std::string>{"demo.lpr", "u.pas"}));
    EXPECT_TRUE(Instrumented(r.At("u.pas")));
    EXPECT_TRUE(Instrumented(r.At("lib/x.inc")));
    EXPECT_FALSE(PathExists(r.At("u.pas_SAV")));
    EXPECT_EQ(ListDir(r.At("lib")), std::vector<std::string>{"x.inc"});
    const std::vector<std::string> head(r.sink.Lines.begin() + 4, r.sink.Lines.begin() + 7);
    EXPECT_EQ(head, (std::vector<std::string>{
                        "*** Put back " + r.At("demo.lpr_SAV") + " as " + r.At("demo.lpr") + " (left by an interrupted run)",
                        "*** Put back " + r.At("u.pas_SAV") + " as " + r.At("u.pas") + " (left by an interrupted run)",
                        "*** Put back " + r.At("lib/x.inc_SAV") + " as " + r.At("lib/x.inc") + " (left by an interrupted run)"}));
    EXPECT_TRUE(r.Has(" No of errors/warnings: 3"));
}

TEST(WalkerSources, FreePascalPpFilesAreProgramAndUnits) {
    // A program in a plain source file, as Free Pascal's own tools and examples are.
    for (const std::string ext : {".pp", ".pas"}) {
        SCOPED_TRACE(ext);
        EngineRun r;
        r.File("main" + ext, {"program main;", "uses a, b;", "begin", "end."});
        r.File("a.pp", Unit("a"));
        r.File("b.pas", Unit("b"));
        const std::vector<std::string> tool = {"program tool;", "procedure T;", "begin", "end;", "begin", "end."};
        r.File("tool" + ext, tool);
        ASSERT_EQ(r.Start("INSTRU", "main" + ext), 0);
        std::vector<std::string> order = {"main" + ext, "a.pp", "b.pas", "tool" + ext};
        std::vector<std::string> listed = r.FileLines();
        std::sort(order.begin() + 1, order.end());
        std::sort(listed.begin() + 1, listed.end());
        EXPECT_EQ(listed, order);
        EXPECT_NE(ReadBytes(r.At("main" + ext)).find("Ticlink"), std::string::npos);  // its uses clause, as a program's
        EXPECT_TRUE(Instrumented(r.At("a.pp")));
        EXPECT_TRUE(Instrumented(r.At("b.pas")));
        EXPECT_EQ(ReadBytes(r.At("tool" + ext)), Crlf(tool));  // another program: no unit, put back
        EXPECT_TRUE(r.boxes.empty());
        ASSERT_EQ(r.Start("CLEAN", "main" + ext), 0);
        EXPECT_EQ(ReadBytes(r.At("a.pp")), Crlf(Unit("a")));
        EXPECT_EQ(ReadBytes(r.At("main" + ext)), Crlf({"program main;", "uses a, b;", "begin", "end."}));
    }

    // A Lazarus project takes .pp units too.
    EngineRun l;
    l.File("demo.lpr", {"program demo;", "begin", "end."});
    l.File("c.pp", Unit("c"));
    ASSERT_EQ(l.Start("INSTRU", "demo.lpr"), 0);
    EXPECT_EQ(l.FileLines(), (std::vector<std::string>{"demo.lpr", "c.pp"}));
    EXPECT_TRUE(Instrumented(l.At("c.pp")));
}

TEST(WalkerSources, ARunThatProcessesNothingSaysSo) {
    struct Case {
        const char* what;
        std::string mode, project;
        std::vector<std::pair<std::string, std::vector<std::string>>> files;
        std::string line;  // empty: no such line and no box
    };
    const std::string none = "No file was instrumented: no source file could be processed";
    const std::vector<Case> cases = {
        {"a package with no source", "INSTRU", "pack.lpk", {{"pack.lpk", {"<?xml version=\"1.0\"?>"}}},
         "No source file (*.pas, *.pp) found in DIR/: nothing processed"},
        {"cleaning it", "CLEAN", "pack.lpk", {{"pack.lpk", {"<?xml version=\"1.0\"?>"}}},
         "No source file (*.pas, *.pp) found in DIR/: nothing processed"},
        {"only a program without sources", "INSTRU", "demo.lpr", {{"demo.lpr", {"//PROFILE-NO", "program demo;", "begin", "end."}}},
         none},
        {"units that are no units", "INSTRU", "demo.lpr",
         {{"demo.lpr", {"//profile-no", "program demo;", "begin", "end."}}, {"frag.pas", {"x := 1;"}}}, none},
        {"cleaning a clean project is no fault", "CLEAN", "demo.lpr", {{"demo.lpr", {"program demo;", "begin", "end."}}}, ""},
    };
    for (const Case& c : cases) {
        EngineRun r;
        for (const auto& [name, lines] : c.files) r.File(name, lines);
        ASSERT_EQ(r.Start(c.mode, c.project), 0) << c.what;
        std::string line = c.line;
        if (auto p = line.find("DIR/"); p != std::string::npos) line.replace(p, 3, r.Dir());
        if (line.empty()) {
            EXPECT_EQ(r.Starred(), std::vector<std::string>{}) << c.what;
            EXPECT_EQ(r.boxes, std::vector<std::string>{}) << c.what;
        } else {
            EXPECT_EQ(r.Starred(), std::vector<std::string>{"*** " + line}) << c.what;
            EXPECT_EQ(r.boxes, std::vector<std::string>{line}) << c.what;
        }
    }
}

// The walker decides on a file from its first two lines, read from the file's head: lines
// longer than the head are read whole, so what stands at their ends still counts.
TEST(WalkerSources, FirstLinesLongerThanTheHeadAreReadWhole) {
    for (const std::size_t pad : {std::size_t(10), std::size_t(16300), std::size_t(40000)}) {
        EngineRun r;
        r.File("demo.lpr", {"program demo;", "uses pack, near;", "begin", "end."});
        // The package's main unit as Lazarus writes it, its comment padded.
        std::vector<std::string> pack = Unit("pack");
        pack.insert(pack.begin(), {"{ This file was automatically created by Lazarus. Do not edit!" + std::string(pad, ' '),
                                   std::string(pad, ' ') + "This source is only used to compile and install the package. }"});
        r.File("pack.pas", pack);
        r.File("pack.lpk", {"<?xml version=\"1.0\"?>"});
        std::vector<std::string> near = Unit("near");
        near.insert(near.begin(), "{" + std::string(pad, ' ') + "}");
        r.File("near.pas", near);
        const std::string before = ReadBytes(r.At("pack.pas"));
        ASSERT_EQ(r.Start("INSTRU", "demo.lpr"), 0) << pad;
        EXPECT_EQ(ReadBytes(r.At("pack.pas")), before) << pad;
        EXPECT_TRUE(r.Has("   pack.pas: the package's main unit, written by Lazarus: left unchanged")) << pad;
        EXPECT_TRUE(Instrumented(r.At("near.pas"))) << pad;
    }
}

// A project that carries its own copy of a unit the measurement units use in their interfaces
// (the run-time library's System.UITypes, the LCL's Forms) could not compile with PROFILE: that
// copy would use them in turn. It is left as it is; Clean still cleans one an older run wrote.
TEST(WalkerSources, UnitsTheMeasurementUnitsUseStayUnchanged) {
    EngineRun r;
    r.File("demo.lpr", {"program demo;", "uses System.UITypes, Forms, u, Controls in 'sub/controls.pas';", "begin", "end."});
    r.File("system.uitypes.pas", Unit("System.UITypes"));
    r.File("Forms.pas", Unit("Forms"));
    ::mkdir(r.At("sub").c_str(), 0755);
    r.File("sub/controls.pas", Unit("Controls"));
    r.File("u.pas", Unit("u"));
    r.File("formsx.pas", Unit("formsx"));
    ASSERT_EQ(r.Start("INSTRU", "demo.lpr"), 0);
    EXPECT_EQ(ReadBytes(r.At("system.uitypes.pas")), Crlf(Unit("System.UITypes")));
    EXPECT_EQ(ReadBytes(r.At("Forms.pas")), Crlf(Unit("Forms")));
    EXPECT_TRUE(r.Has("   system.uitypes.pas: a unit the measurement units use: left unchanged"));
    EXPECT_TRUE(r.Has("   Forms.pas: a unit the measurement units use: left unchanged"));
    EXPECT_EQ(ReadBytes(r.At("sub/controls.pas")), Crlf(Unit("Controls")));
    EXPECT_TRUE(r.Has("   controls.pas: a unit the measurement units use: left unchanged"));
    EXPECT_TRUE(Instrumented(r.At("u.pas")));
    EXPECT_TRUE(Instrumented(r.At("formsx.pas")));
    EXPECT_TRUE(r.Starred().empty());
    ASSERT_EQ(r.Start("CLEAN", "demo.lpr"), 0);
    EXPECT_EQ(ReadBytes(r.At("u.pas")), Crlf(Unit("u")));
}

TEST(WalkerSources, APackageProjectIsProcessedFirstAsAPackage) {
    EngineRun r;
    const std::vector<std::string> pack = {"package pk;", "requires", "  rtl;", "contains", "  a in 'a.pas';", "end."};
    r.File("pk.dpk", pack);
    r.File("a.pas", Unit("a"));
    ASSERT_EQ(r.Start("INSTRU", "pk.dpk"), 0);
    EXPECT_EQ(r.FileLines(), (std::vector<std::string>{"pk.dpk", "a.pas"}));
    EXPECT_NE(ReadBytes(r.At("pk.dpk")).find("Ticbundl"), std::string::npos);
    EXPECT_TRUE(Instrumented(r.At("a.pas")));
    EXPECT_EQ(r.Starred(), std::vector<std::string>{});
    ASSERT_EQ(r.Start("CLEAN", "pk.dpk"), 0);
    EXPECT_EQ(ReadBytes(r.At("pk.dpk")), Crlf(pack));
    EXPECT_EQ(ReadBytes(r.At("a.pas")), Crlf(Unit("a")));

    // A Lazarus package file holds XML and no clause: left as it is, and the log says so.
    EngineRun l;
    const std::vector<std::string> xml = {"<?xml version=\"1.0\"?>", "<CONFIG>", "</CONFIG>"};
    l.File("pack.lpk", xml);
    l.File("b.pas", Unit("b"));
    ASSERT_EQ(l.Start("INSTRU", "pack.lpk"), 0);
    EXPECT_EQ(l.FileLines(), (std::vector<std::string>{"pack.lpk", "b.pas"}));
    EXPECT_TRUE(l.Has("   pack.lpk: a package description in XML, no requires clause: left unchanged"));
    EXPECT_EQ(ReadBytes(l.At("pack.lpk")), Crlf(xml));
    EXPECT_TRUE(Instrumented(l.At("b.pas")));
}

TEST(WalkerSources, ReadOnlyFilesAreNeverRewrittenAndAlwaysReported) {
    EngineRun r;
    TempDir far;
    r.File("demo.lpr", {"program demo;", "uses a, F in '" + far.Path + "/f.pas';", "begin", "end."});
    r.File("a.pas", Unit("a", "{$I set.inc}"));
    r.File("b.pas", Unit("b", "{$I body.inc}"));
    r.File("ro.pas", Unit("ro"));
    r.File("set.inc", {"{$H+}"});
    r.File("body.inc", {"procedure Inside;", "begin", "end;"});
    WriteBytes(far / "f.pas", Crlf(Unit("f")));
    for (const std::string& p : {r.At("ro.pas"), r.At("set.inc"), r.At("body.inc"), far / "f.pas"})
        ::chmod(p.c_str(), 0444);
    ASSERT_EQ(r.Start("INSTRU", "demo.lpr"), 0);
    EXPECT_TRUE(Instrumented(r.At("a.pas")));
    EXPECT_EQ(ReadBytes(r.At("set.inc")), Crlf({"{$H+}"}));
    EXPECT_EQ(ReadBytes(r.At("b.pas")), Crlf(Unit("b", "{$I body.inc}")));
    EXPECT_EQ(ReadBytes(r.At("body.inc")), Crlf({"procedure Inside;", "begin", "end;"}));
    EXPECT_EQ(ReadBytes(r.At("ro.pas")), Crlf(Unit("ro")));
    EXPECT_EQ(ReadBytes(far / "f.pas"), Crlf(Unit("f")));
    EXPECT_EQ(r.Starred(), (std::vector<std::string>{
                               "*** File " + r.At("ro.pas") + " is read-only: not processed",
                               // Named as the lookup found it: relative names mean the project directory.
                               "*** Include file " + r.At("body.inc") + " is read-only: b.pas put back unchanged",
                               "*** File " + far / "f.pas" + " is read-only: not processed"}));
    // Only the unit given up for its include counts.
    EXPECT_TRUE(r.Has(" No of errors/warnings: 1"));

    // Cleaning reports a read-only file only when it is instrumented.
    ::chmod(r.At("a.pas").c_str(), 0444);
    ASSERT_EQ(r.Start("CLEAN", "demo.lpr"), 0);
    EXPECT_TRUE(Instrumented(r.At("a.pas")));
    EXPECT_EQ(r.Starred(), std::vector<std::string>{"*** File " + r.At("a.pas") + " is read-only: not processed"});
}

// One include shared by units that define different symbols has one text on disk: it can be
// instrumented for the last of them only, and the run says so. Shared under the same symbols,
// it is as quiet as ever.
TEST(WalkerSources, AnIncludeInstrumentedDifferentlyForTwoUnitsIsReported) {
    EngineRun r;
    r.File("demo.lpr", {"program demo;", "uses ua, ub, uc;", "begin", "end."});
    r.File("shared.inc", {"{$IFDEF VA}", "procedure A;", "begin", "end;", "{$ELSE}", "procedure B;", "begin", "end;",
                          "{$ENDIF}"});
    r.File("same.inc", {"procedure S;", "begin", "end;"});
    for (const std::string u : {"ua", "ub", "uc"})
        r.File(u + ".pas", {"unit " + u + ";", std::string(u == "ua" ? "{$DEFINE VA}" : ""), "interface",
                            "implementation", "{$I shared.inc}", "{$I same.inc}", "end."});
    ASSERT_EQ(r.Start("INSTRU", "demo.lpr"), 0);
    // ub and uc agree: only the change from ua's text is reported.
    EXPECT_EQ(r.Starred(), std::vector<std::string>{"*** Warning: shared.inc comes out differently for ub.pas than "
                                                    "for ua.pas (other defines): it is instrumented for ub.pas only"});
    EXPECT_TRUE(r.Has(" No of errors/warnings: 1"));
    ASSERT_EQ(r.Start("CLEAN", "demo.lpr"), 0);
    EXPECT_TRUE(r.Starred().empty());
    EXPECT_EQ(ReadBytes(r.At("shared.inc")), Crlf({"{$IFDEF VA}", "procedure A;", "begin", "end;", "{$ELSE}",
                                                    "procedure B;", "begin", "end;", "{$ENDIF}"}));
}

}  // namespace
}  // namespace kes
