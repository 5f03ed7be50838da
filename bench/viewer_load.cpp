// Benchmark: a full result table (64,001 routines with 16 callers and 16 callees each) written
// to a temporary directory, then loaded as the viewer loads it: with a history comparison, the
// runtime and name filters, every grid filled and fitted. Prints the times and the peak memory.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "viewer/core/ordering.h"
#include "viewer/core/viewer_core.h"

namespace {

// Wall time since `since`, in seconds, from the steady clock so that clock changes cannot skew it.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU time of the process: what the load costs, also on a busy machine.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Prints how long each step of the loader took, by its status text.
class TStepTimer : public kes::IViewerHost {
public:
    void StatusChanged(const std::string& text) override {
        const auto now = std::chrono::steady_clock::now();
        if (!last_.empty())
            std::printf("    %-45s %.3f s\n", ("\"" + last_ + "\"").c_str(),
                        std::chrono::duration<double>(now - at_).count());
        last_ = text;
        at_ = now;
    }

private:
    // Empty while no step is open.
    std::string last_;
    std::chrono::steady_clock::time_point at_;
};

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : kes::kMaxRecords;
    // The process id in the name keeps concurrent runs from writing into the same directory.
    const auto dir = std::filesystem::temp_directory_path() / ("kes_bench_viewer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string base = (dir / "big").string();

    auto t0 = std::chrono::steady_clock::now();
    // A fixed seed gives the same files, and so comparable timings, on every run.
    std::mt19937 rng(7);
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);  // the sort by name has work to do
    {
        std::ofstream tx2(base + ".tx2", std::ios::binary);
        // With 64-bit words the header line gets one more empty field (";;") before the options.
        tx2 << "1;2100" << (KES_WORDSIZE == 64 ? ";;" : ";") << "MINMAXON;CALLGRAPHON;benchmark\r\n";
        std::ofstream tx3(base + ".tx3", std::ios::binary);
        tx3 << "1;MINMAXON;CALLGRAPHON;\r\n";
        std::ofstream txt(base + ".txt", std::ios::binary);
        std::ofstream hst(base + ".hst", std::ios::binary);
        std::string line;
        // Records are written in shuffled order but numbered by `i`, so procedure numbers run 1..n
        // without gaps.
        for (int k = 0; k < n; ++k) {
            const int i = order[static_cast<std::size_t>(k)];
            const int proc = i + 1;
            // `sum` is a multiple of `calls`, so `sum / calls` is exact: calls 3 and a draw of 400
            // give 500 per call and a sum of 1500.
            const long calls = 1 + static_cast<long>(rng() % 5000);
            const long sum = calls * (100 + static_cast<long>(rng() % 100000));
            const std::string unit = "Unit" + std::to_string(i / 64);
            // Every eighth record has no class ("---"), and 64 consecutive numbers share a unit.
            const std::string cls = i % 8 == 0 ? std::string("---") : "TClass" + std::to_string(i / 8);
            // About a third of the methods are named Get..., the rest Do....
            const std::string method = (i % 3 == 0 ? "Get" : "Do") + std::to_string(i);
            // One record in 50 starts with "+1;" instead of "1;".
            line = (i % 50 == 0 ? "+1;" : "1;") + unit + ";" + cls + ";" + method + ";0.01;" + std::to_string(calls) +
                   ";1;" + std::to_string(sum / calls) + ";9;" + std::to_string(sum) + ";1;" +
                   std::to_string(2 * sum / calls) + ";9;" + std::to_string(2 * sum) + ";0.02;" + std::to_string(proc) + ";";
            // Two lists of 16 entries; each entry is a random procedure number in 1..n and two
            // random counts.
            for (int list = 0; list < 2; ++list) {
                line += "16;";
                for (int p = 0; p < 16; ++p)
                    line += std::to_string(1 + static_cast<int>(rng() % static_cast<unsigned>(n))) + ";" +
                            std::to_string(rng() % 1000) + ";" + std::to_string(rng() % 1000000) + ";";
            }
            txt << line << "\r\n";
            // The history's second sum is raised by (i % 7) * 1000, so six of every seven records
            // differ from the history and one matches.
            hst << unit << "," << cls << "," << method << "," << calls << "," << sum + (i % 7) * 1000 << ","
                << 2 * sum << "\r\n";
        }
    }
    std::printf("generated %d records in %.3f s (%.1f MB of results)\n", n, Seconds(t0),
                static_cast<double>(std::filesystem::file_size(base + ".txt")) / 1e6);

    kes::TViewerCore core;
    TStepTimer steps;
    // Step times print only when KES_BENCH_STEPS is set.
    if (std::getenv("KES_BENCH_STEPS")) core.SetHost(&steps);
    core.ResultsFileName = base + ".txt";
    core.HistoryFileName = base + ".hst";
    core.CompareWithHistory = true;
    core.NameFilterText = "*GET";
    // The machine may be shared: the best of five loads is the cost of the load itself.
    double best = 1e9, bestCpu = 1e9;
    // The host is dropped after the first load, so the step times print for that load only.
    for (int k = 0; k < 5; ++k) {
        t0 = std::chrono::steady_clock::now();
        const double c = CpuSeconds();
        core.ShowData(false, true, 5.0);
        best = std::min(best, Seconds(t0));
        bestCpu = std::min(bestCpu, CpuSeconds() - c);
        if (k == 0) core.SetHost(nullptr);
    }
    std::printf("load + history + filters + all grids: best of 5 %.3f s (cpu %.3f s), result %d, %d records kept, "
                "status \"%s\"\n",
                best, bestCpu, core.LoadResult, core.T.MethodCount, core.Controls.RTLabel.c_str());
    double c0 = 0;
    // KES_BENCH_LOADS_ONLY ends the run after the five loads and removes the files.
    if (std::getenv("KES_BENCH_LOADS_ONLY")) {
        std::filesystem::remove_all(dir);
        return 0;
    }

    if (std::getenv("KES_BENCH_STEPS")) core.SetHost(&steps);
    t0 = std::chrono::steady_clock::now();
    c0 = CpuSeconds();
    core.ShowData(false, false, 0);
    steps.StatusChanged("");
    core.SetHost(nullptr);
    std::printf("load without filters, history compared (64001 rows in the details grid): %.3f s (cpu %.3f s), %d records\n",
                Seconds(t0), CpuSeconds() - c0, core.T.MethodCount);

    t0 = std::chrono::steady_clock::now();
    c0 = CpuSeconds();
    // Sort ids 2..15 plus the two calls below make the 16 sorts the message reports.
    for (std::int32_t id = 2; id <= 15; ++id) core.ApplySortId(id);
    core.ChangeSort();
    core.ChangeSortCH();
    std::printf("all 16 details sorts: %.3f s (cpu %.3f s)\n", Seconds(t0), CpuSeconds() - c0);

    if (std::getenv("KES_BENCH_STEPS")) {
        kes::TMessTables& t = core.T;
        const std::int32_t m = t.MethodCount;
        // Each timed sort starts from the identity order, so no sort gets an already sorted index
        // from the one before it.
        auto timed = [&](const char* what, auto&& f) {
            t.IdentitySortIndex(m);
            const auto s0 = std::chrono::steady_clock::now();
            f();
            std::printf("    %-45s %.3f s\n", what, Seconds(s0));
        };
        timed("SortIndexByRTSum", [&] { kes::SortIndexByRTSum(t, 1, m); });
        timed("SortIndexByCalls", [&] { kes::SortIndexByCalls(t, 1, m); });
        timed("SortIndexByValues", [&] { kes::SortIndexByValues(t, 1, m, 8, 10); });
        timed("SortIndexByTexts", [&] { kes::SortIndexByTexts(t, 1, m, 4, 3); });
        timed("SortIndexByNameThenRT", [&] { kes::SortIndexByNameThenRT(t, 1, m); });
        timed("SortRecordsByName (sorted)", [&] { kes::SortRecordsByName(t, 1, m); });
        timed("BuildUnitGroups", [&] { kes::BuildUnitGroups(t, 1, m); });
        timed("FillDetailsDescending", [&] { core.FillDetailsDescending(10); });
        timed("RelayoutResultGrids", [&] { core.RelayoutResultGrids(); });
    }
    std::printf("peak memory: %.1f MB\n", static_cast<double>(PeakKiB()) / 1024.0);
    std::filesystem::remove_all(dir);
    // The exit status is 0 only when the load result is not negative.
    return core.LoadResult >= 0 ? 0 : 1;
}
