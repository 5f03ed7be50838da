/*
 * Sets up one Pascal source file and an engine state ready to read it line by line. The
 * constructor writes the given lines into a fresh temporary directory and points the engine's
 * include filer, log and level-0 names at that file. It then opens the source pair twice, at
 * levels 0 and 1. A test reads lines with Next and writes them back with Write or CopyRest, then
 * calls Finish to close the file and get back what was saved. The destructor closes level 0 only
 * if Finish was not called, then deletes the directory.
 */
#pragma once
// A small Pascal source in a temporary directory, opened as the file in work (level 0) of an
// engine state, so that the line-level recognisers can be run on real files.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/conditions/include_files.h"
#include "support/log_sink.h"
#include "instrumenter/engine/state/run_log.h"
#include "instrumenter/engine/conditions/scanner.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/structure/structure.h"
#include "instrumenter/engine/reading/inserted_text_removal.h"
#include "instrumenter/engine/reading/source_commit.h"

namespace kes {

// Every line gets a CRLF, the last one included, so {"a","b"} gives "a\r\nb\r\n" and an empty
// vector gives an empty string.
inline std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

// Undoes JoinCrLf: "a\r\nb\r\n" gives {"a","b"}, "\r\n" gives {""}, and "" gives no lines. A bare
// LF does not split a line.
inline std::vector<std::string> SplitCrLf(std::string s) {
    std::vector<std::string> lines;
    // Only one trailing CRLF is dropped first, so that the loop does not add an empty last line
    // for it.
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0) s.resize(s.size() - 2);
    else if (s.empty()) return lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t p = s.find("\r\n", from);
        lines.push_back(s.substr(from, p == std::string::npos ? std::string::npos : p - from));
        if (p == std::string::npos) break;
        from = p + 2;
    }
    return lines;
}

inline std::string ReadWholeFile(const std::string& path) {
    // Read in binary mode so that CRLF pairs reach SplitCrLf unchanged; a file that cannot be
    // opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The run-log lines of a fixture.
class CaptureSink : public LogSink {
public:
    void Show() override {}
    // Keeps every log line in order, so tests can compare the exact lines or search them.
    void Add(const std::string& line) override { Lines.push_back(line); }
    std::vector<std::string> Lines;
};

class PascalFixture {
public:
    explicit PascalFixture(std::vector<std::string> lines, const std::string& name = "unit1.pas")
        : input(std::move(lines)) {
        dir = kes::testfiles::MakeTempPath("kes_h5");
        path = dir + "/" + name;
        // The file is written before the engine is pointed at it, because the opens below read it
        // from disk.
        WriteFile(name, input);
        e.IncFiler = std::make_unique<TIncFiler>();
        // A driver hands the reader its hooks; a test that reads lines itself follows includes.
        e.Reader.Hooks = &IncludeOnlyHooks();
        e.LogFiler = std::make_unique<TLogFiler>(&logSink);
        e.LogFiler->OpenLog(dir + "/profile.log");
        e.ProjectDir = dir + "/";
        e.CurrentFileDir = dir + "/";
        e.IncludeLevel = 0;
        e.FileNames[0] = path;
        e.UnitNames[0] = "Unit1";
        // Switches, defines, scanner state and the give-up mark start fresh for each fixture.
        ResetSwitchTable(e.Defines);
        ResetDefineList(e);
        ResetScannerState(e);
        ResetGiveUp(e);
        std::string bom;
        std::int32_t trim = 0;
        bool utf16 = false, hasBom = false;
        // opened is true only if both opens return 0. The same bom, trim and encoding variables
        // are passed to both calls.
        opened = OpenSourcePair(e, path, backup, true, bom, trim, utf16, hasBom, 0) == 0 &&
                 OpenSourcePair(e, path, backup2, false, bom, trim, utf16, hasBom, 1) == 0;
        e.Reader.HeaderPending = false;
    }
    ~PascalFixture() {
        // Closes with false, where Finish passes true unless the file was given up. The error_code
        // keeps a failed removal from throwing in the destructor.
        if (!finished) CloseSourceLevel(e, 0, false);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Lets a test add other files, such as include files, next to the source; an existing file is
    // overwritten.
    void WriteFile(const std::string& name, const std::vector<std::string>& lines) {
        std::ofstream(dir + "/" + name, std::ios::binary) << JoinCrLf(lines);
    }

    // The next line as the engine's scanners read it, with its cleaned upper-cased copy.
    bool Next(std::string& raw, std::string& up) {
        // Returns false at the end of the source or when GetSourceLine reports a nonzero result;
        // up is filled only when a line was read.
        if (AtEndOfSource(e)) return false;
        if (GetSourceLine(e, raw)) return false;
        CleanUpper(e, raw, up);
        return true;
    }
    void Write(const std::string& line) { WriteSourceLine(e, line); }
    void CopyRest() { CopyRestOfSource(e); }

    // Saves the new version and gives back its lines.
    std::vector<std::string> Finish() {
        // Set before closing, so the destructor does not close level 0 a second time.
        finished = true;
        CloseSourceLevel(e, 0, !FileGivenUp(e));
        return SplitCrLf(ReadWholeFile(path));
    }
    // Reads another file of the directory, such as an include, in the same CRLF splitting.
    std::vector<std::string> FileLines(const std::string& name) {
        return SplitCrLf(ReadWholeFile(dir + "/" + name));
    }

    CaptureSink logSink;
    EngineState e;
    std::vector<std::string> input;
    std::string dir, path, backup, backup2;
    bool opened = false;
    bool finished = false;
};

}  // namespace kes
