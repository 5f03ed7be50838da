// A source whose {$MODE} names a mode without exceptions gets the guarded exceptions switch on
// a line of its own after that directive, so that the entry line's try ... finally compiles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/instrument_fixture.h"
#include "instrumenter/engine/mode_switch.h"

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

class ModeSwitch : public InstrumentRun {};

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
        {"no mode directive", "unit Main;\r\n", {"unit Main;"}},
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
        EXPECT_EQ(List(), Lines{"2,Main-A;main.pas;" + std::to_string(3 + c.written.size() + 4)});
        ExpectStableAndCleanedBack("main.pas", src);
    }
}

}  // namespace
}  // namespace kes::test
