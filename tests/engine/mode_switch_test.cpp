// A source whose {$MODE} names a mode without exceptions, or that names no mode, gets the guarded
// exceptions switch on a line of its own after that directive or its header, so that the entry
// line's try ... finally compiles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/instrument_fixture.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/structure/mode_switch.h"

namespace kes::test {
namespace {

using Lines = std::vector<std::string>;

constexpr const char* kSwitch = "{$IFDEF PROFILE}{$MODESWITCH EXCEPTIONS}{$ENDIF}";

TEST(NamesModeWithoutExceptions, OnlyModesThatLackThem) {
    struct Case {
        const char* line;
        bool lacks;
    };
    const Case cases[] = {
        {"{$mode tp}", true},          {"{$MODE FPC}", true},
        {"{$Mode  MacPas}{$H+}", true}, {"{$mode iso}", true},
        {"{$mode objfpc}{$H+}", false}, {"{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}", false},
        {"{$mode delphiunicode}", false}, {"{$modeswitch exceptions}", false},
        {"{$modeswitch tp}", false},    {"unit tp;", false},
    };
    for (const Case& c : cases) EXPECT_EQ(NamesModeWithoutExceptions(c.line), c.lacks) << c.line;
}

class ModeSwitch : public InstrumentRun {
protected:
    void SetUp() override {
        InstrumentRun::SetUp();
        ModeLess = true;
    }
};

TEST_F(ModeSwitch, SwitchFollowsTheModeLineAndCleaningTakesItOut) {
    struct Case {
        const char* what;
        std::string head;  // the lines before "interface"
        Lines written;     // what they become
    };
    const Case cases[] = {
        {"mode before the unit line", "{$mode tp}\r\nunit Main;\r\n",
         {"{$mode tp}", kSwitch, "unit Main;"}},
        {"mode after the unit line", "unit Main;\r\n{$MODE FPC}{$H+}\r\n",
         {"unit Main;", "{$MODE FPC}{$H+}", kSwitch}},
        {"mode with exceptions", "unit Main;\r\n{$mode objfpc}\r\n", {"unit Main;", "{$mode objfpc}"}},
        // The default mode has no exceptions: the switch follows the header, where a mode
        // directive may still come.
        {"no mode directive", "unit Main;\r\n", {"unit Main;", kSwitch}},
        {"comment before the header", "{ about }\r\nunit Main;\r\n", {"{ about }", "unit Main;", kSwitch}},
        {"mode switch but no mode", "unit Main;\r\n{$modeswitch advancedrecords}\r\n",
         {"unit Main;", kSwitch, "{$modeswitch advancedrecords}"}},
        {"header over two lines", "unit\r\n  Main;\r\n", {kSwitch, "unit", "  Main;"}},
        {"code after the header", "unit Main; { x } const C = 1;\r\n",
         {kSwitch, "unit Main; { x } const C = 1;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e.NextProcNumber = 2;
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        const std::string src = c.head +
                                "interface\r\nuses SysUtils;\r\nimplementation\r\n"
                                "procedure A;\r\nbegin\r\nend;\r\nend.\r\n";
        Put("main.pas", src);
        ASSERT_EQ(Instrument("main.pas"), 0);
        Lines want = c.written;
        for (const std::string& l :
             {std::string("interface"), std::string("uses SysUtils") + kPatch, std::string("implementation"),
              std::string("procedure A;"), std::string("begin"), Entry(2), Exit(2), std::string("end;"),
              std::string("end.")})
            want.push_back(l);
        EXPECT_EQ(Body("main.pas"), want);
        // The list points at the routine's line, the inserted switch counted.
        // (A header without ";" on its line takes the file's name.)
        const std::string unit = c.written.size() > 2 && c.written[1] == "unit" ? "main" : "Main";
        EXPECT_EQ(List(), Lines{"2," + unit + "-A;main.pas;" + std::to_string(3 + c.written.size() + 4)});
        ExpectStableAndCleanedBack("main.pas", src);
    }
}

// A mode that an include file sets takes effect where the include stands: the switch follows
// the include directive's line in the file itself (the include gets no switch).
TEST_F(ModeSwitch, AModeSetInAnIncludeGetsTheSwitchAfterTheIncludeLine) {
    struct Case {
        const char* what;
        std::string inc;
        Lines written;  // the lines before "interface"
    };
    const Case cases[] = {
        {"mode without exceptions", "{$mode tp}\r\n", {"unit Main;", kSwitch, "{$I m.inc}", kSwitch}},
        {"mode before other lines", "{$MODE FPC}{$H+}\r\n{$define X}\r\n",
         {"unit Main;", kSwitch, "{$I m.inc}", kSwitch}},
        {"mode with exceptions", "{$mode objfpc}\r\n", {"unit Main;", kSwitch, "{$I m.inc}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e.NextProcNumber = 2;
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        Put("m.inc", c.inc);
        const std::string src = "unit Main;\r\n{$I m.inc}\r\ninterface\r\nimplementation\r\n"
                                "procedure A;\r\nbegin\r\nend;\r\nend.\r\n";
        Put("main.pas", src);
        ASSERT_EQ(Instrument("main.pas"), 0);
        Lines want = c.written;
        for (const std::string& l : {std::string("interface"), ImplUsesLine(kUsesUnitList), std::string("implementation"),
                                     std::string("procedure A;"), std::string("begin"), Entry(2), Exit(2),
                                     std::string("end;"), std::string("end.")})
            want.push_back(l);
        EXPECT_EQ(Body("main.pas"), want);
        EXPECT_EQ(Body("m.inc"), SplitLines(c.inc));
        ExpectStableAndCleanedBack("main.pas", src);
    }
}

TEST_F(ModeSwitch, ProgramGetsTheSwitchUnlessItsModeWithExceptionsIsTaken) {
    struct Case {
        const char* what;
        std::string src;
        Lines written;
    };
    const Case cases[] = {
        {"with a uses clause", "program P;\r\nuses SysUtils;\r\nbegin\r\nend.\r\n",
         {"program P;", kSwitch, "uses SysUtils" + std::string(kPatch), KeepUnitLine(), "begin", "end."}},
        {"without a uses clause", "program P;\r\nbegin\r\nend.\r\n",
         {"program P;", kSwitch, ImplUsesLine(kUsesUnitList), "begin", "end."}},
        {"mode before the uses clause", "program P;\r\n{$mode objfpc}\r\nuses SysUtils;\r\nbegin\r\nend.\r\n",
         {"program P;", "{$mode objfpc}", "uses SysUtils" + std::string(kPatch), KeepUnitLine(), "begin", "end."}},
        // The compiler ignores a mode after the uses clause or a declaration and compiles the
        // file in its default mode.
        {"mode after the uses clause", "program P;\r\nuses SysUtils;\r\n{$mode objfpc}\r\nbegin\r\nend.\r\n",
         {"program P;", kSwitch, "uses SysUtils" + std::string(kPatch), KeepUnitLine(), "{$mode objfpc}", "begin",
          "end."}},
        {"mode after a declaration", "program P;\r\nconst C = 1;\r\n{$mode objfpc}\r\nbegin\r\nend.\r\n",
         {"program P;", kSwitch, ImplUsesLine(kUsesUnitList), "const C = 1;", "{$mode objfpc}", "begin", "end."}},
        {"mode without exceptions, no uses clause", "program P;\r\n{$mode fpc}\r\nbegin\r\nend.\r\n",
         {"program P;", "{$mode fpc}", kSwitch, ImplUsesLine(kUsesUnitList), "begin", "end."}},
        // The switch and the uses line never go into a comment that runs on past a line.
        {"header line opens a comment", "program P; { one\r\n  two }\r\nbegin\r\nend.\r\n",
         {kSwitch, "program P; { one", "  two }", ImplUsesLine(kUsesUnitList), "begin", "end."}},
        {"comment ends on the header line", "(* one\r\n*) program P;\r\nbegin\r\nend.\r\n",
         {"(* one", "*) program P;", kSwitch, ImplUsesLine(kUsesUnitList), "begin", "end."}},
        {"comments on both sides of the header", "(* one\r\n*) program P; (* two\r\n*)\r\nbegin\r\nend.\r\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e.NextProcNumber = 2;
        Put("p.lpr", c.src);
        if (c.written.empty()) {
            Sink.Lines.clear();
            EXPECT_EQ(ProcessFile(e, Dir + "p.lpr", 0, true), kFilePutBack);
            EXPECT_EQ(Read("p.lpr"), c.src);
            EXPECT_TRUE(LogHas("*** p.lpr line 2: comments run on around the header line"));
            continue;
        }
        ASSERT_EQ(ProcessFile(e, Dir + "p.lpr", 0, true), 0);
        EXPECT_EQ(Body("p.lpr"), c.written);
        ExpectStableAndCleanedBack("p.lpr", c.src);
    }
}

}  // namespace
}  // namespace kes::test
