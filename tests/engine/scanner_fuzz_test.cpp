// Random and truncated Pascal text through the directive scanner: it must never crash, hang,
// change a line's length or leave its tables' bounds, whatever the source holds.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "instrumenter/engine/conditions/conditions.h"
#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/conditions/scanner.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/reading/source_commit.h"

namespace kes {
namespace {

// Fragments that random lines are built from: comment and string delimiters, directive starts cut
// off at many points, whole directives, plain code words and bytes outside ASCII, so that joining
// them gives unbalanced and half-finished constructs.
const char* const kPieces[] = {
    "{", "}", "(*", "*)", "(*)", "'", "''", "//", "$", "\t", " ", "\r", ")", "(", ",", "+", "-",
    "{$", "(*$", "{$IFDEF X}", "{$IFDEF ", "{$IFNDEF DEBUG}", "{$IFDEF}", "{$IF DEFINED(X)}",
    "{$IF NOT (DEFINED(A) OR", "{$IF ", "{$ELSEIF", "{$ELSEIF DEFINED(Y)}", "{$ELSEIF}", "{$ELSE}",
    "{$ELSE", "{$ENDIF}", "{$ENDIF", "{$IFEND}", "(*$IFDEF X*)", "(*$ENDIF*)", "(*$ELSE*)",
    "{$IFOPT R+}", "{$IFOPT ", "(*$IFOPT Q-", "{$DEFINE X}", "{$DEFINE ", "(*$DEFINE Y",
    "{$UNDEF X}", "(*$UNDEF", "{$R+,Q-}", "{$I+}", "{$I-}", "{$I inc.pas}", "{$I ", "{$INCLUDE ",
    "(*$I x*)", "(*$INCLUDE ", "{$MODE DELPHI}", "(*$R+*)", "{$ }", "TThread", "begin", "end;",
    "procedure Foo;", "DEFINED(", "SIZEOF(", "AND NOT ", "OR ", "\xC3\xA4", "\xFF",
};

std::string RandomLine(std::mt19937& rng) {
    std::string line;
    // Between zero and eleven pieces, so the empty line is one of the cases.
    const int pieces = static_cast<int>(rng() % 12);
    for (int k = 0; k < pieces; ++k) {
        if (rng() % 8 == 0) {
            line += static_cast<char>(rng() % 256);  // any byte, zero included
        } else {
            const std::size_t n = sizeof(kPieces) / sizeof(kPieces[0]);
            line += kPieces[rng() % n];
        }
    }
    return line;
}

// With CondLevel 2 and slots true, false, slot 2 must be false; at level 0 the empty AND makes
// slot 0 true.
void CheckInvariants(const EngineState& e) {
    const auto& c = e.Conditions;
    ASSERT_GE(c.CondLevel, 0);
    ASSERT_LE(c.CondLevel, kMaxCondLevel);
    bool all = true;
    for (int k = 0; k < c.CondLevel; ++k) all = all && c.CondState[k];
    ASSERT_EQ(c.CondState[c.CondLevel], all);
    ASSERT_GE(e.Defines.OwnCount, 0);
    ASSERT_LE(e.Defines.OwnCount, kMaxDefines);
    ASSERT_EQ(e.Defines.DefineList.size(), static_cast<std::size_t>(e.Defines.DefineCount));
}

// The line is taken by value so each call scans its own copy; the result may be at most one past
// the line's length.
void ScanChecked(EngineState& e, std::string line) {
    const std::size_t n = line.size();
    const std::int32_t r = ScanDirectives(e, line);
    ASSERT_EQ(line.size(), n);
    ASSERT_EQ(line.find('\t'), std::string::npos);
    ASSERT_GE(r, 0);
    ASSERT_LE(static_cast<std::size_t>(r), n + 1);
    CheckInvariants(e);
}

// Clears the defines, scanner state and give-up state left by one file before the next file is
// scanned.
void NewFile(EngineState& e) {
    ResetDefineList(e);
    ResetScannerState(e);
    ResetGiveUp(e);
}

TEST(ScannerFuzz, RandomLinesKeepLengthAndBounds) {
    EngineState e;
    ResetSwitchTable(e.Defines);
    e.DefinitionsSetting = "X DEBUG";
    NewFile(e);
    // A fixed seed makes any failing line reproducible.
    std::mt19937 rng(20261215);
    for (int k = 0; k < 200000; ++k) {
        // A reset every 500 lines keeps comments and nesting left open by random lines from
        // lasting the whole run, and tests the fresh-file path again and again.
        if (k % 500 == 0) NewFile(e);
        ScanChecked(e, RandomLine(rng));
        // An ASSERT in ScanChecked returns only from that helper, so the loop checks for a fatal
        // failure and stops at the first bad line.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Deep nesting and many definitions on purpose: the bounds are reached, never passed.
TEST(ScannerFuzz, BiasedTowardsTheTableBounds) {
    EngineState e;
    ResetSwitchTable(e.Defines);
    e.DefinitionsSetting = "X Y";
    NewFile(e);
    std::mt19937 rng(5);
    for (int k = 0; k < 20000; ++k) {
        std::string line;
        // Case 0 opens two active levels, since X and Y are defined, and case 2 closes one. On
        // average that adds about one level every four lines, so nesting keeps rising to its
        // limit. Case 1 adds up to 1000 distinct names.
        switch (rng() % 4) {
            // "*)}" first ends a comment that a random line left open.
            case 0: line = "*)} {$IFDEF X}{$IF DEFINED(Y)}"; break;
            case 1: line = "*)} {$DEFINE N" + std::to_string(rng() % 1000) + "}"; break;
            case 2: line = "*)} {$ENDIF}"; break;
            default: line = RandomLine(rng); break;
        }
        ScanChecked(e, line);
        if (::testing::Test::HasFatalFailure()) return;
    }
    // The stack must have reached its limit, and CheckInvariants has shown it never went past it.
    EXPECT_TRUE(ConditionStackFull(e.Conditions));

    // New names in active code between random lines, until the list is full.
    NewFile(e);
    // Sixty {$ENDIF} close the open levels so that the {$DEFINE} after them sits in active code;
    // any beyond the open levels only note an underflow.
    std::string closeAll = "*)} ";
    for (int k = 0; k < 60; ++k) closeAll += "{$ENDIF}";
    for (int k = 0; k < 2000; ++k) {
        // Even rounds add a fresh name M<k>, giving 1000 distinct names; odd rounds put a random
        // line between them.
        ScanChecked(e, k % 2 ? RandomLine(rng) : closeAll + "{$DEFINE M" + std::to_string(k) + "}");
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_TRUE(DefineListFull(e.Defines));
}

// A small unit with comments across lines, doubled quotes and comment-like text in a string, a
// directive in a uses list, an include, an IF/ELSEIF/ELSE chain and a lone "(*)" line, as raw text
// to cut and mutate.
const char* const kUnit =
    "unit Demo;\n"
    "{$mode objfpc}{$H+}\n"
    "interface\n"
    "uses Classes, (* comment\n"
    "  across *) SysUtils {$IFDEF LINUX}, BaseUnix{$ENDIF};\n"
    "type\n"
    "  TWorker = class(TThread) // a thread\n"
    "    procedure Execute; override;\n"
    "  end;\n"
    "implementation\n"
    "{$I demo.inc}\n"
    "{$IF DEFINED(FPC) AND (FPC_FULLVERSION >= 30200)}\n"
    "procedure TWorker.Execute;\n"
    "var s: string;\n"
    "begin\n"
    "  s := 'It''s {not} a (* comment *)';\n"
    "  {$R+,Q-} WriteLn(s); { braces\n"
    "    over lines } (*$IFOPT R+*) x := 1; (*$ENDIF*)\n"
    "end;\n"
    "{$ELSEIF DEFINED(WINDOWS)}\n"
    "{$ELSE}\n"
    "  {$DEFINE NOTHING}\n"
    "{$ENDIF}\n"
    "(*)\n"
    "*)\n"
    "end.\n";

// Runs while from <= size, so text after the last newline is kept and a final newline yields an
// empty last line: "a\n" gives {"a", ""}.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t nl = text.find('\n', from);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(from, nl - from));
        from = nl + 1;
    }
    return lines;
}

TEST(ScannerFuzz, TruncatedAndMutatedPascal) {
    const std::string unit = kUnit;
    std::mt19937 rng(42);
    EngineState e;
    ResetSwitchTable(e.Defines);
    e.DefinitionsSetting = "FPC LINUX";
    for (int round = 0; round < 3000; ++round) {
        // Start and length are random, and substr clamps the length, so cuts fall in the middle of
        // tokens.
        std::string text = unit.substr(rng() % unit.size(), rng() % unit.size());
        // Up to five edits: delete 1 to 8 bytes (erase clamps), insert a random byte, or overwrite
        // one byte with a delimiter, a tab or a newline, which adds a line break.
        for (int m = static_cast<int>(rng() % 6); m > 0 && !text.empty(); --m) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 3) {
                case 0: text.erase(at, 1 + rng() % 8); break;
                case 1: text.insert(at, 1, static_cast<char>(rng() % 256)); break;
                default: text[at] = "{}()*'$/\t\n"[rng() % 10]; break;
            }
        }
        // Each round is a new file, so state from the last truncated text is not carried over.
        NewFile(e);
        for (const auto& line : SplitLines(text)) {
            ScanChecked(e, line);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// Long lines full of directive starts must be scanned in about linear time.
TEST(ScannerFuzz, LongLinesDoNotHang) {
    EngineState e;
    ResetSwitchTable(e.Defines);
    NewFile(e);
    // Each unit is repeated to 400000 characters, mostly starts with no closing. Appending "}*)"
    // then puts the only closing at the very end of the line.
    const char* const units[] = {"{$", "(*$", "{$IFDEF X ", "{$I ", "'", "{$ELSEIF", "(*$IFOPT",
                                 "{$R+,", "{$DEFINE", "$ENDIF"};
    const auto start = std::chrono::steady_clock::now();
    for (const char* u : units) {
        std::string line;
        while (line.size() < 400000) line += u;
        NewFile(e);
        ScanChecked(e, line);
        line += "}*)";
        NewFile(e);
        ScanChecked(e, line);
    }
    // Wall time over all twenty scans.
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A few seconds even on a loaded machine; a scan that is quadratic in the line's length
    // takes far longer than this.
    EXPECT_LT(seconds, 300.0);
}

}  // namespace
}  // namespace kes
