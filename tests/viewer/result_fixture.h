/*
 * Test helpers that write hand-made result sets as text files into a temporary directory and load
 * them through a TViewerCore. TLine renders one results line, while Routine and Header build the
 * common cases. TResultDir::Set writes the header, results, aux and never-called files under the
 * base name demo. TLoaded points the core at demo.txt and wires in a host that records every
 * message. Files must be written before Show, and a test may rewrite them between Shows on the
 * same core.
 */
#pragma once
// Hand-written result sets in a fresh directory, and a viewer core that loads them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "viewer/core/viewer_core.h"

namespace kes::test {

// One caller or callee entry: process number, call count and time.
struct TPeer {
    std::int64_t proc, calls, time;
};

// One results line; the numbers as the measurement library writes them.
struct TLine {
    std::string run = "1";
    std::string unit = "U", cls = "C", method = "M";
    std::string pct = "10.00";
    std::int64_t calls = 1, minRT = 0, avRT = 0, maxRT = 0, sum = 0;
    std::int64_t minC = 0, avC = 0, maxC = 0, sumC = 0;
    std::string pctC = "10.00";
    std::string proc = "2";
    std::vector<TPeer> callers, callees;

    // Sixteen fields are written, each followed by ';'. Then callers and callees each add a count
    // and three fields per peer, so a line without peers ends in "0;0;".
    std::string Text() const {
        auto n = [](std::int64_t v) { return std::to_string(v); };
        std::string s = run + ";" + unit + ";" + cls + ";" + method + ";" + pct + ";" + n(calls) + ";" + n(minRT) + ";" +
                        n(avRT) + ";" + n(maxRT) + ";" + n(sum) + ";" + n(minC) + ";" + n(avC) + ";" + n(maxC) + ";" +
                        n(sumC) + ";" + pctC + ";" + proc + ";";
        for (const auto* list : {&callers, &callees}) {
            s += n(static_cast<std::int64_t>(list->size())) + ";";
            for (const TPeer& p : *list) s += n(p.proc) + ";" + n(p.calls) + ";" + n(p.time) + ";";
        }
        return s;
    }
};

// The average is sum / calls in integer division, 0 when calls is 0, and is copied to min, max and
// the child fields. Calls 3 with sum 10 gives 3 everywhere.
inline TLine Routine(std::string run, std::string unit, std::string cls, std::string method, std::int64_t calls,
                     std::int64_t sum, std::int64_t proc, std::string pct = "10.00") {
    TLine l;
    l.run = std::move(run);
    l.unit = std::move(unit);
    l.cls = std::move(cls);
    l.method = std::move(method);
    l.calls = calls;
    l.sum = sum;
    l.sumC = sum;
    l.avRT = calls ? sum / calls : 0;
    l.avC = l.avRT;
    l.minRT = l.maxRT = l.minC = l.maxC = l.avRT;
    l.proc = std::to_string(proc);
    l.pct = pct;
    l.pctC = pct;
    return l;
}

// The non-32-bit layout carries an extra empty field after the clock field.
inline std::string Header(const std::string& run, const std::string& mhz = "1000",
                          const std::string& a = "MINMAXON", const std::string& b = "CALLGRAPHON",
                          const std::string& comment = "comment") {
#if KES_WORDSIZE == 32
    return run + ";" + mhz + ";" + a + ";" + b + ";" + comment;
#else
    return run + ";" + mhz + ";;" + a + ";" + b + ";" + comment;
#endif
}

class TResultDir {
public:
    // The process id and the object's address keep fixtures apart, including those of parallel
    // test runs. remove_all clears any leftover from an earlier run.
    explicit TResultDir(const std::string& name) {
        dir_ = std::filesystem::temp_directory_path() /
               ("kes_viewer_" + name + "_" + std::to_string(::getpid()) + "_" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~TResultDir() { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& file) const { return (dir_ / file).string(); }
    std::string Results() const { return Path("demo.txt"); }

    // Binary mode keeps the line ends exactly as given, CRLF by default.
    void Write(const std::string& file, const std::vector<std::string>& lines, const char* eol = "\r\n") const {
        std::ofstream out(Path(file), std::ios::binary);
        for (const std::string& l : lines) out << l << eol;
    }
    void WriteRaw(const std::string& file, const std::string& bytes) const {
        std::ofstream out(Path(file), std::ios::binary);
        out << bytes;
    }
    // A complete result set: header lines, result lines, an aux file, never-called lines.
    void Set(const std::vector<std::string>& headers, const std::vector<TLine>& lines,
             const std::vector<std::string>& never = {}, bool aux = true) const {
        Write("demo.tx2", headers);
        std::vector<std::string> texts;
        for (const TLine& l : lines) texts.push_back(l.Text());
        Write("demo.txt", texts);
        // The aux file always gets the same single marker line. With aux false, no aux file is
        // written by this call.
        if (aux) Write("demo.tx3", {"1;MINMAXON;CALLGRAPHON;"});
        // An empty list writes nothing, so a never-called file from an earlier Set in the same
        // directory stays in place.
        if (!never.empty()) Write("demo.nev", never);
    }

private:
    std::filesystem::path dir_;
};

// Records every message box and the time-stamp window.
class TRecordingHost : public IViewerHost {
public:
    std::vector<std::string> Messages;
    std::vector<std::string> Statuses;
    int TimeStampWindows = 0;
    int Waits = 0;
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void StatusChanged(const std::string& text) override { Statuses.push_back(text); }
    void ShowTimeStampWarning() override { ++TimeStampWindows; }
    // Only the number of waits is counted; the duration is ignored.
    void Wait(std::int32_t) override { ++Waits; }
};

struct TLoaded {
    TViewerCore core;
    TRecordingHost host;
    explicit TLoaded(const TResultDir& d) {
        // The host is set before any load so every message and status is recorded.
        core.SetHost(&host);
        core.ResultsFileName = d.Results();
    }
    // Returns LoadResult: 0 after a successful load, negative when the load was refused.
    std::int32_t Show(bool cycles = false, bool filter = false, double threshold = 0) {
        core.ShowData(cycles, filter, threshold);
        return core.LoadResult;
    }
    const TStringGridPlus& Det() const { return core.Grids.StringGridDet; }
    // Texts of columns 1..3 of a grid row joined by "/".
    static std::string Ucm(const TStringGridPlus& g, std::int32_t row) {
        return g.Cell(1, row) + "/" + g.Cell(2, row) + "/" + g.Cell(3, row);
    }
};

}  // namespace kes::test
