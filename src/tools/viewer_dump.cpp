// Loads one run of a profiled program's result files as the viewer does and prints what the
// viewer window would show, for tests and scripts.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "viewer/core/result_files.h"
#include "viewer/core/viewer_core.h"

namespace {

// Host for the viewer core without a screen: each message goes to standard error on one line, with
// every '\r' turned into a space, and the timestamp warning becomes a fixed line.
class TDumpHost : public kes::IViewerHost {
public:
    void ShowMessage(const std::string& text) override {
        std::string t = text;
        for (char& ch : t)
            if (ch == '\r') ch = ' ';
        std::cerr << "MessageBox: " << t << "\n";
    }
    void ShowTimeStampWarning() override { std::cerr << "TimeStampWarning\n"; }
};

// Returns 2, so every argument error ends main with exit code 2.
int Usage() {
    std::cerr << "usage: viewer-dump RESULTS_TXT [--run N] [--cycles] [--unit var|us|ms|s] [--threshold US]\n"
                 "       [--filter TEXT] [--history HST_FILE] [--sort ID] [--save-history FILE] [--csv GRID FILE]\n";
    return 2;
}

// Prints every row of the grid, header row 0 included, as its visible cells joined by tabs; hidden
// columns are skipped and leave no empty field.
void PrintGrid(const char* name, const kes::TStringGridPlus& g) {
    std::cout << "## " << name << "\n";
    for (std::int32_t r = 0; r < g.RowCount(); ++r) {
        std::string line;
        bool first = true;
        for (std::int32_t c = 0; c < g.ColCount(); ++c) {
            if (!g.ColVisible[c]) continue;
            if (!first) line += '\t';
            line += g.Cell(c, r);
            first = false;
        }
        std::cout << line << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    kes::TViewerCore core;
    TDumpHost host;
    core.SetHost(&host);
    core.ResultsFileName = argv[1];
    bool cycles = false;
    bool filterOn = false;
    double threshold = 0;
    std::string run, saveHistory;
    std::vector<std::int32_t> sorts;
    std::vector<std::pair<std::string, std::string>> csv;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument when there is one. A value option at the end of the command line
        // gets null, falls through to the final else and ends in Usage.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--cycles") {
            cycles = true;
        } else if (a == "--run" && (v = value())) {
            run = v;
        } else if (a == "--unit" && (v = value())) {
            const std::string u = v;
            if (u == "var") core.T.TimeUnitMode = kes::TResultTyp::resVar;
            else if (u == "us") core.T.TimeUnitMode = kes::TResultTyp::resMicro;
            else if (u == "ms") core.T.TimeUnitMode = kes::TResultTyp::resMilli;
            else if (u == "s") core.T.TimeUnitMode = kes::TResultTyp::resSec;
            else return Usage();
        } else if (a == "--threshold" && (v = value())) {
            threshold = kes::ParseReal(v);
        } else if (a == "--filter" && (v = value())) {
            core.NameFilterText = v;
            filterOn = true;
        } else if (a == "--history" && (v = value())) {
            core.HistoryFileName = v;
            // Naming a history file also turns comparison with it on.
            core.CompareWithHistory = true;
        } else if (a == "--sort" && (v = value())) {
            const auto id = kes::ParseInt32(v);
            // A --sort value that does not parse as a 32-bit integer is a usage error.
            if (!id) return Usage();
            sorts.push_back(*id);
        } else if (a == "--save-history" && (v = value())) {
            saveHistory = v;
        } else if (a == "--csv" && i + 2 < argc) {
            // --csv takes two values, the grid name and the output file; with fewer arguments left
            // it falls through to Usage.
            csv.emplace_back(argv[i + 1], argv[i + 2]);
            i += 2;
        } else {
            return Usage();
        }
    }

    // Options act in a fixed order, whatever their order on the command line: load and show, then
    // --run, then the sorts in the order given, then the history and CSV exports.
    core.ShowData(cycles, filterOn, threshold);
    if (!run.empty()) core.RunNr(run);
    // Sorts are skipped when the load failed, that is when LoadResult is negative.
    if (core.LoadResult >= 0) {
        for (std::int32_t id : sorts) {
            // Ids 17 and 18 go through SortCommand; every other id goes through ApplySortId.
            if (id == 17 || id == 18)
                core.SortCommand(id);
            else
                core.ApplySortId(id);
        }
    }
    // A failed export fails the run, so that scripts do not go on with a file that is not there.
    bool exportFailed = false;
    if (!saveHistory.empty()) {
        const std::int32_t rc = core.WriteHistoryFile(saveHistory);
        // kNoRunLoaded is told apart from other failures so that the message says the file was
        // left untouched; both count as a failed export.
        if (rc == kes::kNoRunLoaded) {
            std::cerr << "viewer-dump: no run loaded, " << saveHistory << " left as it was\n";
            exportFailed = true;
        } else if (rc != 0) {
            std::cerr << "viewer-dump: cannot write " << saveHistory << "\n";
            exportFailed = true;
        }
    }
    for (const auto& [grid, file] : csv) {
        kes::TStringGridPlus* g = core.Grids.GridByName(grid);
        if (!g) {
            // An unknown grid name stops the tool at once with 2, as for a usage error, even when
            // earlier exports were already written.
            std::cerr << "viewer-dump: no grid " << grid << "\n";
            return 2;
        }
        // A refused run's grids hold its error text, not a table: no file is made.
        if (!core.RunLoaded()) {
            std::cerr << "viewer-dump: no run loaded, " << file << " not written\n";
            exportFailed = true;
            continue;
        }
        // Any nonzero SaveToCSV result is printed with the file name and marks the export as
        // failed, but the remaining pairs are still tried.
        const std::int32_t rc = g->SaveToCSV(file);
        if (rc != 0) {
            std::cerr << "viewer-dump: CSV export to " << file << " failed (" << rc << ")\n";
            exportFailed = true;
        }
    }

    // The labels and grids are printed even when the load or an export failed; only the exit code
    // tells.
    std::cout << "RTLabel: " << core.Controls.RTLabel << "\n";
    std::cout << "RunComment: " << core.Controls.RunComment << "\n";
    // One section per page, in page order, each headed by its grid name.
    for (std::int32_t p = 0; p < kes::TViewerGrids::kPages; ++p)
        PrintGrid(kes::TViewerGrids::PageGridName(p), *core.Grids.GridOfPage(p));
    std::cout << "## NeverCalled\n";
    for (std::int32_t k = 0; k < core.NeverCalledCount; ++k) {
        // The never-called records are read as one contiguous block of NeverCalledCount records,
        // starting at NeverCalledFirst().
        const kes::TMessDaten& r = core.T.Rec(core.NeverCalledFirst() + k);
        std::cout << r.Unit() << "\t" << r.Class() << "\t" << r.Method() << "\n";
    }
    // Exit 0 only when the load did not fail and no export failed, else 1; usage errors and
    // unknown grids have already returned 2.
    return core.LoadResult >= 0 && !exportFailed ? 0 : 1;
}
