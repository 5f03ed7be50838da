// The one reading of comments and strings: nesting by mode and switch, each comment kind only
// with itself, strings only in code; and every part of the engine that reads a line reads it
// the same way.
#include "instrumenter/engine/reading/comment_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/conditions/include_files.h"
#include "instrumenter/engine/conditions/scanner.h"
#include "instrumenter/engine/reading/profile_blocks.h"
#include "instrumenter/engine/reading/source_commit.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"

namespace kes {
namespace {

TEST(CommentReading, ReadsCommentsAsTheModeSays) {
    struct Case {
        bool projectNests;               // a Free Pascal project (true) or a Delphi one
        std::vector<std::string> lines;  // read in order; the probe stands in the last one
        std::string probe;               // its first place in the last line is tested
        bool inCode;
        OpenComment openAfter;
    };
    const std::vector<Case> cases = {
        // Nesting by the project's default mode, for both kinds.
        {true, {"{ a { b } c } X"}, "X", true, OpenComment::None},
        {false, {"{ a { b } c } X"}, "c", true, OpenComment::None},
        {true, {"(* a (* b *) c *) X"}, "c", false, OpenComment::None},
        {false, {"(* a (* b *) c *) X"}, "c", true, OpenComment::None},
        {true, {"(* a (*) b *) X"}, "X", true, OpenComment::None},  // "(*)" closes a level
        // A directive's "}" inside a comment closes only its own level; a quote there is text.
        {true, {"uses A { needs {$H+}, it's on };"}, ";", true, OpenComment::None},
        {false, {"uses A { needs {$H+}, it's on };"}, ";", false, OpenComment::None},
        // Each kind nests only with itself.
        {true, {"{ (* }", "X"}, "X", true, OpenComment::None},
        {true, {"(* { *)", "X"}, "X", true, OpenComment::None},
        {true, {"{ a", "  {$IFDEF PROFILE} b", "  (* c", "}", "X"}, "X", true, OpenComment::None},
        // "//" runs to the line end, and a "(*" in it opens nothing.
        {true, {"a; // (* {", "X"}, "X", true, OpenComment::None},
        {true, {"a; // x", "X"}, "X", true, OpenComment::None},
        {true, {"a; // {$IFDEF PROFILE}X"}, "X", false, OpenComment::None},
        // Strings only in code, ending on their line; a comment opener in one opens nothing.
        {true, {"s := '{'; X"}, "X", true, OpenComment::None},
        {true, {"s := '(*' + '}'; X"}, "X", true, OpenComment::None},
        {true, {"s := 'abc", "X"}, "X", true, OpenComment::None},
        {true, {"{ it's }", "X"}, "X", true, OpenComment::None},
        {true, {"s := 'a''{'; X"}, "X", true, OpenComment::None},
        // A directive is code where it opens, comment inside; a conditional ends at its first "}".
        {true, {"a {$IFDEF X} b"}, "{$", true, OpenComment::None},
        {true, {"a {$IFDEF X} b"}, "X", false, OpenComment::None},
        {true, {"{$IFDEF X { } b"}, "b", true, OpenComment::None},
        {true, {"{$DEFINE M := { } } b"}, "b", true, OpenComment::None},
        {true, {"(*$IFDEF X (* *) b"}, "b", true, OpenComment::None},
        // The mode, and the switch, count from where they stand, across lines.
        {true, {"{$mode delphi}", "{ a { b } c } X"}, "c", true, OpenComment::None},
        {true, {"{$mode delphi} { a { b } c } X"}, "c", true, OpenComment::None},
        {false, {"{$MODE ObjFPC}", "{ a { b } c } X"}, "X", true, OpenComment::None},
        {false, {"{$mode fpc}", "{$mode tp}", "{ a { b } c } X"}, "c", true, OpenComment::None},
        {false, {"{$mode objfpc}", "{$mode default}", "{ a { b } c } X"}, "c", true, OpenComment::None},
        {true, {"{$modeswitch nestedcomments-}", "{ a { b } c } X"}, "c", true, OpenComment::None},
        {true, {"{$MODESWITCH NESTEDCOMMENTS OFF}", "{ a { b } c } X"}, "c", true, OpenComment::None},
        {false, {"{$modeswitch NestedComments}", "(* a (* b *) c *) X"}, "c", false, OpenComment::None},
        {false, {"(*$modeswitch nestedcomments+*)", "{ a { b } c } X"}, "c", false, OpenComment::None},
        // A mode directive inside a comment changes nothing.
        {true, {"{ {$mode delphi} }", "{ a { b } c } X"}, "c", false, OpenComment::None},
        // Open past the line: the levels carry.
        {true, {"{ a {", "b } c", "} X"}, "X", true, OpenComment::None},
        {true, {"{ a {", "b } c"}, "c", false, OpenComment::Brace},
        {false, {"{ a {", "b } c"}, "c", true, OpenComment::None},
        {true, {"{$DEFINE M := x", "y } X"}, "X", true, OpenComment::None},
    };
    for (const Case& c : cases) {
        CommentState st = CommentsAtFileStart(c.projectNests);
        for (std::size_t k = 0; k + 1 < c.lines.size(); ++k) st = CommentAfter(c.lines[k], st);
        const std::string& last = c.lines.back();
        const std::string label = (c.projectNests ? "nests: " : "flat: ") + last;
        const std::size_t at = last.find(c.probe);
        ASSERT_NE(at, std::string::npos) << label;
        EXPECT_EQ(InCodeAt(last, at, st), c.inCode) << label;
        EXPECT_EQ(CommentAfter(last, st).Open, c.openAfter) << label;
    }
}

// A source's lines read by the reader's walk, the directive scanner, Clean's include finder and
// the user-PROFILE reader: at every line's end they hold the same comment open, at the same level.
TEST(CommentReading, EveryReaderOfALineAgrees) {
    const std::vector<std::vector<std::string>> texts = {
        {"{$mode objfpc}", "uses SysUtils { needs {$H+}, it's on by default };", "x"},
        {"{ notes:", "  {$IFDEF PROFILE} on;", "  a (* is text", "}", "{$mode objfpc}", "uses", "  SysUtils;"},
        {"{$mode delphi}", "{ a { b }", "c := 'it''s {'; (* d", "(* e *) f", "g"},
        {"{$mode delphi}", "{$modeswitch nestedcomments}", "(* a (* b *)", "c *) d; {", "{ e } }", "f"},
        {"{$modeswitch nestedcomments-}", "{ a { b }", "(* c (* d *) e"},
        {"s := '{'; t := '(*'; // {", "u := '}'; { v // }", "w"},
        {"{$DEFINE M := { x }", "} y", "{$I a.inc} z (*$I b.inc*) (* {", "*) {$mode delphi}", "{ { }", "q"},
    };
    for (const std::string ext : {".lpr", ".dpr"}) {
        for (const auto& text : texts) {
            EngineState scanned, found;
            for (EngineState* e : {&scanned, &found}) {
                e->MainExt = ext;
                ResetSwitchTable(e->Defines);
                ResetDefineList(*e);
                ResetScannerState(*e);
                ResetGiveUp(*e);
            }
            CommentState walked = CommentsAtFileStart(ProjectNestsComments(ext));
            UserProfileScan user;
            user.Comment = walked;
            for (const std::string& line : text) {
                const std::string label = ext + " " + text.front() + " ... " + line;
                walked = CommentAfter(line, walked);
                std::string copy = line;
                ScanDirectives(scanned, copy);
                std::string up = UpperAscii(line);
                FindIncludeDirective(found, up);
                ScanUserProfileLine(user, line, false);
                for (const CommentState* other : {&scanned.Scanner.Comment, &found.Scanner.Comment, &user.Comment}) {
                    EXPECT_EQ(other->Open, walked.Open) << label;
                    EXPECT_EQ(other->Depth, walked.Depth) << label;
                    EXPECT_EQ(other->Nested, walked.Nested) << label;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kes
