#pragma once
// A small instrumenting run over files of a temporary directory: the engine state set up as a
// run sets it, files processed one by one through ProcessFile, and the written files, the
// procedure list and the run log read back as lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/conditions/include_files.h"
#include "support/log_sink.h"
#include "instrumenter/engine/state/run_log.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/walk/walker.h"
#include "support/utf8_stream.h"

namespace kes::test {

inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            out.push_back(cur);
            cur.clear();
        } else {
            cur += text[i];
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// The texts an instrumented file holds, spelt out here on their own.
constexpr const char* kStamp = "$54600000";
inline std::string Entry(int n, bool self = false) {
    return std::string("{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(") +
           (self ? "@self" : "NIL") + "," + std::to_string(n) + " or " + kStamp + "); {$ENDIF}";
}
inline std::string Exit(int n) {
    return "{$IFDEF PROFILE}finally; Ticlink.TicExit(" + std::to_string(n) + "); end;{$ENDIF}";
}
// The line after the first part of a split line: the next part goes on it, less blanks blanks.
inline std::string Join(int blanks) {
    return "{$IFDEF PROFILE} { Line split here: Clean joins the next part, less " + std::to_string(blanks) +
           " blanks } {$ENDIF}";
}
inline const std::vector<std::string>& Header() {
    static const std::vector<std::string> h = {
        "{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }",
        "{$IFDEF PROFILE} {    Do not delete previous line(s) !!! } {$ENDIF }",
        "{$IFDEF PROFILE} { Otherwise sources can not be cleaned !!! } {$ENDIF }",
    };
    return h;
}
constexpr const char* kPatch = "{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF}";

class CaptureSink : public LogSink {
public:
    void Show() override {}
    void Add(const std::string& line) override { Lines.push_back(line); }
    std::vector<std::string> Lines;
};

class InstrumentRun : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = kes::testfiles::MakeTempPath("kes-instr");
        Dir += "/";
        e.MeasureUnitName = "Ticlink";
        e.UsesUnitList = "Ticlink, Ticlive";
        e.RedirectUnitName = "Ticlink";
        e.ProfDateHexText = kStamp;
        e.NextProcNumber = 2;
        e.MeasuredCount = 0;
        e.OptInitParts = true;
        e.OptLocalProcs = true;
        e.OptOnline = false;
        ResetSwitchTable(e.Defines);
        e.IncFiler = std::make_unique<TIncFiler>();
        e.LogFiler = std::make_unique<TLogFiler>(&Sink);
        e.LogFiler->OpenLog(Dir + "profile.log");
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        e.SearchDirs = {Dir};
        e.ProjectDir = Dir;
        e.OutputDir = Dir.substr(0, Dir.size() - 1);
    }
    void TearDown() override {
        e.LogFiler->CloseLog();
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }

    // Real units name their mode; a fixture whose header line names none gets one on that
    // line, right after the header (further on the compiler ignores it), taken off again when
    // the file is read back, so that the inserted exceptions switch of a mode-less file shows
    // only in the tests that set ModeLess.
    static constexpr const char* kFixtureMode = " {$mode objfpc}";
    bool ModeLess = false;
    static bool HeaderFirst(const std::string& text) {
        std::string head;
        for (char c : text.substr(0, 8)) head += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return head.rfind("unit ", 0) == 0 || head.rfind("program ", 0) == 0 || head.rfind("library ", 0) == 0;
    }
    static bool NamesMode(const std::string& text) {
        std::string low;
        for (char c : text) low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return low.find("{$mode ") != std::string::npos;
    }
    void Put(const std::string& name, std::string text) {
        if (!ModeLess && HeaderFirst(text) && !NamesMode(text)) {
            const std::size_t eol = std::min(text.find_first_of("\r\n"), text.size());
            const std::size_t semi = text.find(';');
            text.insert(semi < eol ? semi + 1 : eol, kFixtureMode);
            Moded.insert(name);
        }
        std::ofstream(Dir + name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Dir + name, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (Moded.count(name)) {
            const std::size_t at = text.find(kFixtureMode);
            if (at != std::string::npos) text.erase(at, std::string(kFixtureMode).size());
        }
        return text;
    }
    std::set<std::string> Moded;
    std::vector<std::string> FileLines(const std::string& name) const { return SplitLines(Read(name)); }
    // The file's lines after its three header lines (which are checked here).
    std::vector<std::string> Body(const std::string& name) const {
        auto l = FileLines(name);
        EXPECT_GE(l.size(), 3u);
        if (l.size() < 3) return l;
        EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 3), Header()) << name;
        return std::vector<std::string>(l.begin() + 3, l.end());
    }
    // The procedure-list lines written so far, with the file paths shortened to the name.
    std::vector<std::string> List() const {
        std::vector<std::string> out;
        for (auto l : SplitLines(e.ProcListStream->Bytes())) {
            const auto p = l.find(Dir);
            if (p != std::string::npos) l.erase(p, Dir.size());
            out.push_back(l);
        }
        return out;
    }
    std::int32_t Instrument(const std::string& name, bool first = true) {
        return ProcessFile(e, Dir + name, 0, first);
    }
    std::int32_t Clean(const std::string& name) {
        const std::int32_t saved = e.NextProcNumber;
        e.NextProcNumber = 0;
        const std::int32_t r = ProcessFile(e, Dir + name, 1, true);
        e.NextProcNumber = saved;
        return r;
    }
    // The file as instrumented stays the same through a second Instrument, and Clean then gives
    // Source back.
    void ExpectStableAndCleanedBack(const std::string& name, const std::string& source) {
        const std::string once = Read(name);
        e.NextProcNumber = 2;
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        ASSERT_EQ(Instrument(name), 0);
        EXPECT_EQ(Read(name), once);
        ASSERT_EQ(Clean(name), 0);
        EXPECT_EQ(Read(name), source);
    }
    bool LogHas(const std::string& text) const {
        for (const auto& l : Sink.Lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    EngineState e;
    CaptureSink Sink;
    std::string Dir;
};

}  // namespace kes::test
