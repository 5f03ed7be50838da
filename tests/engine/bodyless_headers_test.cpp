// Headers after which no body follows: the directive words count only as whole words, and a
// word inside a routine's name (Forwarded, Externals) neither makes a header bodyless nor hides
// the real directive after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/instrument_fixture.h"
#include "engine/pascal_fixture.h"
#include "instrumenter/engine/structure/routine_header.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/structure/structure.h"

namespace kes {
namespace {

using Lines = std::vector<std::string>;

TEST(BodylessHeaders, DirectiveWordsInHeaderLines) {
    struct Case {
        std::string text;
        bool inImplementation;
        int result;
        std::string name;  // for a header with a body
    };
    const Case cases[] = {
        {"procedure Forwarded;", true, kHeaderBody, "Forwarded"},
        {"procedure Forwarded; forward;", true, kHeaderBodyless, ""},
        {"procedure Forwarded;forward;", true, kHeaderBodyless, ""},
        {"procedure Forward2; forward;", true, kHeaderBodyless, ""},
        {"procedure Forward2;", true, kHeaderBody, "Forward2"},
        {"procedure Externals;", true, kHeaderBody, "Externals"},
        {"procedure Externals; external 'lib';", true, kHeaderBodyless, ""},
        {"procedure Externals; external'lib';", true, kHeaderBodyless, ""},
        {"procedure Externals; external name 'x';", true, kHeaderBodyless, ""},
        {"procedure Ext; cdecl; external 'lib' name 'x';", true, kHeaderBodyless, ""},
        {"procedure External_Call;", true, kHeaderBody, "External_Call"},
        {"procedure My_Forward; forward;", true, kHeaderBodyless, ""},
        {"function Inlined: Integer; inline;", true, kHeaderBody, "Inlined"},
        {"function Inlined: Integer; inline; forward;", true, kHeaderBodyless, ""},
        {"procedure Overloaded; overload;", false, kHeaderBodyless, ""},
        {"procedure Overloaded; overload;", true, kHeaderBody, "Overloaded"},
        {"procedure Overloaded;", false, kHeaderBody, "Overloaded"},
        {"function Assemblers: Integer; assembler;", false, kHeaderBodyless, ""},
        {"function Assemblers: Integer;", false, kHeaderBody, "Assemblers"},
        {"procedure Overloaded; overload; forward;", true, kHeaderBodyless, ""},
        // Parameters named like a directive are no directive.
        {"procedure Go(Forward: Boolean);", true, kHeaderBody, "Go"},
        {"procedure Go(a, External: Integer);", true, kHeaderBody, "Go"},
        {"procedure Go(a: Integer; Forward: Boolean);", true, kHeaderBody, "Go"},
    };
    for (const Case& c : cases) {
        const HeaderInfo h = ParseHeaderText(c.text, c.inImplementation);
        EXPECT_EQ(h.Result, c.result) << c.text;
        EXPECT_EQ(h.Name, c.name) << c.text;
        EXPECT_EQ(IsBodylessDirective(UpperAscii(c.text), c.inImplementation), c.result == kHeaderBodyless)
            << c.text;
    }
}

// The header parser's reading of a file line: the cleaned working copy in the source's case.
int ParseLine(PascalFixture& f, std::int32_t& column) {
    std::string raw, up;
    EXPECT_TRUE(f.Next(raw, up));
    f.Write(raw);
    for (std::size_t i = 0; i < up.size() && i < raw.size(); ++i)
        if (up[i] != ' ') up[i] = raw[i];
    return ParseRoutineHeader(f.e, up, column);
}

TEST(BodylessHeaders, SplitHeaders) {
    // The joined line carries the directive.
    {
        PascalFixture f({"procedure Forwarded(", "  Externals: Integer); forward;"});
        f.e.Structure.InImplementation = true;
        std::int32_t column = 0;
        EXPECT_EQ(ParseLine(f, column), kHeaderBodyless);
        EXPECT_EQ(f.e.NestLevel, 0);
    }
    // The directive on a line of its own after the header: the declaration scan takes it.
    for (const char* next : {"  forward;", "  external 'lib';", "  external name 'x';"}) {
        PascalFixture f({"procedure Forwarded;", next, "procedure Later;"});
        f.e.Structure.InImplementation = true;
        std::int32_t column = 0;
        ASSERT_EQ(ParseLine(f, column), kHeaderBody) << next;
        EXPECT_EQ(f.e.NestLevel, 1);
        EXPECT_EQ(ScanDeclarations(f.e), kDeclNoBody) << next;
        EXPECT_EQ(f.e.NestLevel, 0) << next;
    }
    // A name alone on the next line does not make the header bodyless.
    {
        PascalFixture f({"procedure Forwarded", "  ;", "begin"});
        f.e.Structure.InImplementation = true;
        std::int32_t column = 0;
        EXPECT_EQ(ParseLine(f, column), kHeaderBody);
        EXPECT_EQ(f.e.RoutineNames[0], "Forwarded");
        EXPECT_EQ(ScanDeclarations(f.e), kDeclBody);
    }
}

class BodylessHeaderFile : public test::InstrumentRun {};

// The routines after a forward declaration stay at the top level, each measured on its own.
TEST_F(BodylessHeaderFile, RoutinesAfterAForwardedHeaderAreNotNestedUnderIt) {
    Put("fw.pas", "unit Fw;\ninterface\nuses SysUtils;\nimplementation\n"
                  "procedure Forwarded; forward;\n"
                  "procedure Externals; external 'lib';\n"
                  "function Inlined: Integer; inline;\nbegin\n  Result := 1;\nend;\n"
                  "procedure Forwarded;\nbegin\n  Inlined;\nend;\nend.\n");
    ASSERT_EQ(Instrument("fw.pas"), 0);
    EXPECT_EQ(List(), (Lines{"2,Fw-Inlined;fw.pas;10", "3,Fw-Forwarded;fw.pas;16"}));
    EXPECT_EQ(Body("fw.pas"),
              (Lines{"unit Fw;", "interface", std::string("uses SysUtils") + test::kPatch,
                     "implementation", "procedure Forwarded; forward;",
                     "procedure Externals; external 'lib';", "function Inlined: Integer; inline;",
                     "begin", test::Entry(2), "  Result := 1;", test::Exit(2), "end;",
                     "procedure Forwarded;", "begin", test::Entry(3), "  Inlined;", test::Exit(3),
                     "end;", "end."}));
}

// A program has no interface: its overloaded routines have bodies as a unit's do.
TEST_F(BodylessHeaderFile, OverloadedRoutinesOfAProgramAreMeasured) {
    const std::string text =
        "program ov;\r\nuses SysUtils;\r\n"
        "procedure Show(i: Integer); overload;\r\nbegin\r\nend;\r\n"
        "procedure Show(const s: string); overload;\r\nbegin\r\nend;\r\n"
        "procedure Later(i: Integer); overload; forward;\r\n"
        "procedure Later(i: Integer);\r\nbegin\r\nend;\r\n"
        "begin\r\n  Show(1);\r\nend.\r\n";
    Put("ov.lpr", text);
    ASSERT_EQ(Instrument("ov.lpr"), 0);
    EXPECT_EQ(List(), (Lines{"2,ov-Show;ov.lpr;7", "3,ov-Show#2;ov.lpr;12", "4,ov-Later;ov.lpr;18"}));
    EXPECT_EQ(Clean("ov.lpr"), 0);
    EXPECT_EQ(Read("ov.lpr"), text);
}

}  // namespace
}  // namespace kes
