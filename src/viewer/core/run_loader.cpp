/*
 * Loads one run of profiler results into the table T and the window state. LoadRun drives each
 * load: ReadRunHeader finds the run's line in the run header file and checks its clock and marker
 * fields, ReadResults turns that run's lines of the results file into records, with ParseCallLists
 * reading each record's caller and callee lists. After that come the optional history comparison,
 * sorting, the runtime and name filters, and ResolveCallLists, which turns procedure numbers into
 * record positions. FirstRun, LastRun and CurrentRun are shared with the navigation methods, and a
 * negative load code makes LoadRun clear the run through Refuse.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "support/ini_tools.h"
#include "support/utf8_stream.h"
#include "support/utf8_text.h"
#include "viewer/core/ordering.h"
#include "viewer/core/result_files.h"
#include "viewer/core/time_format.h"
#include "viewer/core/viewer_core.h"

namespace kes {

namespace {

// An optional sign and decimal digits: an integer, whether or not it fits.
bool IsDigits(std::string_view s) {
    // A lone sign leaves the text empty, so "+" or "-" is not counted as digits.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    // For example "-12" and "99999999999999999999" are both true, although the second does not fit
    // in 64 bits; ReadResults relies on this to tell a number that overflows from a field that is
    // no number.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// The stream constructor reports failure by throwing. The caller must test failed before using the
// pointer, which is null in that case.
std::unique_ptr<TUTF8Stream> OpenReader(const std::string& name, bool& failed) {
    failed = false;
    try {
        return std::make_unique<TUTF8Stream>(name, kUtf8Read);
    } catch (...) {
        failed = true;
        return nullptr;
    }
}

// True when the line holds at least count semicolons; each search starts just after the last one
// found. For example "a;b;c" passes for a count of 2 but not 3, and a count of 0 always passes.
bool HasSeparators(std::string_view line, int count) {
    std::size_t from = 0;
    for (int k = 0; k < count; ++k) {
        const std::size_t p = line.find(';', from);
        if (p == std::string_view::npos) return false;
        from = p + 1;
    }
    return true;
}

}  // namespace

// Sets the details label text that shows before any run is loaded.
TViewerCore::TViewerCore() {
    Controls.LabDetails = "This page shows runtime and calls of all methods, without and with ( * ) child times";
}

// ---- status texts ----

void TViewerCore::Status(const std::string& text) {
    // Every status text goes both to the label and to the host, so the two always show the same
    // text.
    Controls.RTLabel = text;
    host_->StatusChanged(text);
}

void TViewerCore::ShowFileAccessError() {
    Status(" Error at file access");
    // The three words need a detail grid with at least two rows, so a smaller grid is enlarged
    // first.
    if (Grids.StringGridDet.RowCount() < 2) Grids.StringGridDet.SetRowCount(2);
    Grids.StringGridDet.SetCell(1, 1, "Error");
    Grids.StringGridDet.SetCell(2, 1, "at file");
    Grids.StringGridDet.SetCell(3, 1, "access");
    // Shrinking the run range to 1..1 makes RunNr clamp any typed run to 1 until the next load
    // sets the range again.
    FirstRun = 1;
    LastRun = 1;
}

void TViewerCore::ShowFileEmpty() { ShowRefusal(" File empty"); }

void TViewerCore::ShowMarkerError() { ShowRefusal(" Error, *.tx3 file missing"); }

void TViewerCore::ShowFileLocked() { ShowRefusal(" File opened by testee, try later"); }

// Names the word size opposite to the one this build was compiled for, because the run header
// holds data from that size.
void TViewerCore::ShowOtherBitness() {
#if KES_WORDSIZE == 32
    Status(" Data from 64 bit version of Brennick");
#else
    Status(" Data from 32 bit version of Brennick");
#endif
}

// Every refusal shrinks the run range in the same way as ShowFileAccessError.
void TViewerCore::ShowRefusal(const std::string& text) {
    Status(text);
    FirstRun = 1;
    LastRun = 1;
}

void TViewerCore::BlinkTimeStampWarning() {
    // Shows the warning in bold maroon. Each of the four rounds switches to the button-face colour
    // and back, with an 80 ms wait after each switch, so the blink takes about 640 ms and ends in
    // maroon. Pending events are processed after each change so the host can repaint.
    const TPaintColour maroon = Rgb(0x800000);
    Controls.LabDetails = TranslateText(
        "LabDetails2", "Un-equal time stamps in the calls to the profiler API ! Results might be wrong !");
    Controls.LabDetailsBold = true;
    Controls.LabDetailsColour = maroon;
    host_->LabDetailsChanged();
    for (int k = 0; k < 4; ++k) {
        host_->ProcessPendingEvents();
        host_->Wait(80);
        Controls.LabDetailsColour = SysColour(TSysColour::ButtonFace);
        host_->LabDetailsChanged();
        host_->ProcessPendingEvents();
        host_->Wait(80);
        Controls.LabDetailsColour = maroon;
        host_->LabDetailsChanged();
        host_->ProcessPendingEvents();
    }
}

// ---- entry points ----

void TViewerCore::ShowData(bool cycles, bool nameFilterOn, double excludeThreshold) {
    // FirstRun and LastRun start at 0 so that the loaders can set them: LastRun rises to the
    // highest run seen, and FirstRun is taken from the first positive run line.
    FirstRun = 0;
    LastRun = 0;
    CurrentRun = 1;
    // A threshold that is not finite becomes 0, which ApplyFilters treats as "runtime filter off".
    ExcludeThreshold = std::isfinite(excludeThreshold) ? excludeThreshold : 0;
    NameFilterOn = nameFilterOn;
    T.CyclesMode = cycles;
    UnitText = cycles ? "CPU-cycles " : "";
    Controls.PrevBut = false;
    // Passing resetWarnings here lets the thread and time-stamp messages appear again once per
    // ShowData. Navigation passes false, so they are not repeated.
    LoadResult = LoadRun(CurrentRun, T.CyclesMode, false, true);
    // Next is offered only after a successful load and only when a higher run is known.
    Controls.NextBut = LoadResult >= 0 && LastRun > CurrentRun;
}

void TViewerCore::Refuse() {
    // Nothing of a refused run, nor of the run before it, may stay for later commands to work
    // on or for the window to show.
    CommentText.clear();
    Controls.RunComment.clear();
    HeaderText.clear();
    SummaryText.clear();
    RunText.clear();
    T.MethodCount = 0;
    NeverCalledCount = 0;
    Controls.NotCalledBut = false;
    Controls.SortButMax = false;
    Controls.SortButMaxCH = false;
    Controls.LegendVisible = false;
    HistoryCompared = false;
    // Clears the procedure-to-record map, so no record position from an earlier run is resolved
    // again.
    T.ResetProcToRecord();
    ClearStartPoints();
}

// The run is passed by reference because ReadRunHeader may move it to the run it actually found.
// The steps run in a fixed order: header, results, history, name sort, groups and top tables,
// filters, details, never-called list, start points, call-list resolution. Any negative code
// refuses the run and is returned; otherwise the result is lrLoaded.
std::int32_t TViewerCore::LoadRun(std::int32_t& run, bool cycles, bool searchBack, bool resetWarnings) {
    host_->ResetCallGraphHistory();
    // Until the run is in, there is nothing a history could be saved of.
    runLoaded_ = false;
    Controls.HistBut = false;
    ThreadsFlagSeen = false;
    TimeStampFlagSeen = false;
    // Navigation keeps the "already warned" flags, so each warning shows at most once per
    // ShowData.
    if (resetWarnings) {
        ThreadsWarned = false;
        TimeStampWarned = false;
    }
    Controls.RunEdit = IntText(run);
    // A load always starts in sort 2. Callers that keep the user's sort save SortId before the
    // load and apply it again afterwards.
    SortId = 2;
    HistoryCompared = false;
    Controls.SortButMax = false;
    Controls.SortButMaxCH = false;
    Status(" Loading");
    T.MethodCount = 0;
    NeverCalledCount = 0;
    TotalRT = 0;
    ClearPages();
    // Set before ReadRunHeader, which checks that this file exists.
    T.ResultsAuxPath = ResultsAuxFileName(ResultsFileName);

    std::int32_t code = ReadRunHeader(run, searchBack);
    // The results are read only when the header gave a usable run line.
    if (code >= 0) code = ReadResults(run, cycles);
    if (code < 0) {
        Refuse();
        return code;
    }
    T.IdentitySortIndex(T.MethodCount);
    Controls.LegendVisible = false;

    // The comparison needs records, the option switched on and an existing history file.
    if (T.MethodCount > 0 && CompareWithHistory && FileExistsCompat(HistoryFileName)) {
        code = CompareHistory();
        if (code < 0) {
            Refuse();
            return code;
        }
    }

    // At most 12 entries, so a run with 5 methods has 5 top entries.
    TopCount = std::min<std::int32_t>(12, T.MethodCount);
    if (T.MethodCount > 0) {
        Status(" Sorting");
        if (T.MethodCount >= 2) SortRecordsByName(T, 1, T.MethodCount);
        if (host_->BrowserTreeShown()) {
            host_->ShowTree();
            Status(" Sorting");
        }
        FillGroups();
        FillTopTables();
    }
    // The filters run after the groups and top tables are filled, so those were built from every
    // record. Filtering compacts the table and renumbers the records.
    ApplyFilters();

    FillDetails();
    // HeaderText already holds the CPU clock, so the summary reads as clock, total runtime and
    // unit.
    SummaryText = HeaderText + " " + TranslateText("TotalRT", "Total RT") + ": " + FormatCycles(T, TotalRT) +
                  " " + UnitText;
    ReadNeverCalled();
    // The grid gets one row more than the number of records left after filtering.
    Grids.StringGridDet.SetRowCount(T.MethodCount + 1);
    FillStartPoints();
    if (T.MethodCount > 0)
        Status("Preparing call graph ...");
    else
        host_->StatusChanged(Controls.RTLabel);
    // Runs after filtering, because only then are the final record positions known that the call
    // lists must point to.
    ResolveCallLists(T.MethodCount);
    RelayoutResultGrids();
    // Set only at the end, so a refused or half-finished load never allows a history to be saved.
    runLoaded_ = true;
    Controls.HistBut = true;
    Status(SummaryText);
    return lrLoaded;
}

// ---- run header ----

std::int32_t TViewerCore::ReadRunHeader(std::int32_t& run, bool searchBack) {
    // Opens the run header file, checks that the marker file exists, and picks the line for the
    // run. It then reads that line's flags, word-size mark, clock, both markers and the comment.
    // Returns lrLoaded or a negative code, and the status already names the reason.
    bool failed = false;
    auto s = OpenReader(RunHeaderFileName(ResultsFileName), failed);
    if (failed) {
        ShowFileLocked();
        return lrLocked;
    }
    // A read failure at open, or a file under 10 bytes, counts as an empty file.
    if (s->Status > 0 || s->Size() < 10) {
        ShowFileEmpty();
        return lrFileEmpty;
    }
    // Only looked for, never read here: a pipe or a directory of that name is no marker file.
    if (!PlainFileExists(T.ResultsAuxPath)) {
        ShowMarkerError();
        return lrFileAccess;
    }
    // Brings back the normal label after a time-stamp blink in an earlier load.
    Controls.LabDetails = TranslateText(
        "LabDetails", "This page shows runtime and calls of all methods, without and with ( * ) child times");
    Controls.LabDetailsBold = false;
    Controls.LabDetailsColour = Rgb(0x000080);
    host_->LabDetailsChanged();

    // One pass: the line of the run, or, searching back, the highest run below it that was
    // seen before the first higher one. A run below every line ends the search.
    std::int32_t code = lrLoaded;
    std::string used;
    bool haveBest = false;
    std::int32_t bestRun = 0;
    std::string bestRest;
    THeaderRunField bestFlags, usedFlags;
    std::string line;
    while (true) {
        s->ReadLn(line);
        // A read failure, or a line under 8 bytes, before the run is settled ends the search as an
        // empty file.
        if (s->Status > 0 || line.size() < 8) {
            ShowFileEmpty();
            code = lrFileEmpty;
            break;
        }
        TFieldSplitter sp(line);
        const THeaderRunField f = SplitHeaderRunField(sp.Next());
        const auto r = ParseInt32(f.Number);
        // Lines whose first field holds no integer run number are skipped.
        if (!r) continue;  // not a run line
        // Every run line seen raises LastRun, including lines above the run that is loaded.
        if (*r > LastRun) LastRun = *r;
        // Lines below the wanted run count only when searching back; the highest of them is kept.
        if (run > *r) {
            if (searchBack && (!haveBest || *r > bestRun)) {
                haveBest = true;
                bestRun = *r;
                bestRest = std::string(sp.Rest());
                bestFlags = f;
            }
            continue;
        }
        // The first line above the wanted run settles the choice. With lines for runs 1, 2 and 5
        // and run 3 wanted, a forward load takes 5, while a backward search takes 2. If run 0 is
        // wanted backwards, no line lies below it and the file counts as empty.
        if (run < *r) {
            if (searchBack) {
                if (!haveBest) {
                    ShowFileEmpty();
                    code = lrFileEmpty;
                    break;
                }
                run = bestRun;
                used = std::move(bestRest);
                usedFlags = bestFlags;
            } else {
                run = *r;
                used = std::string(sp.Rest());
                usedFlags = f;
            }
        } else {
            used = std::string(sp.Rest());
            usedFlags = f;
        }
        Controls.RunEdit = IntText(run);
        break;
    }

    if (code == lrLoaded) {
        // The flags belong to the line of the run shown: a flag of a line passed on the way
        // says nothing about this run.
        ThreadsFlagSeen = usedFlags.ThreadsFlag;
        TimeStampFlagSeen = usedFlags.TimeStampFlag;
        // The blink repeats on every load whose line carries the flag; the messages below appear
        // only once.
        if (TimeStampFlagSeen) BlinkTimeStampWarning();
        if (ThreadsFlagSeen && !ThreadsWarned) {
            ThreadsWarned = true;
            host_->ShowMessage(TranslateText("VMsgBox1", "Your application seems to contain threads !") + "\r" +
                               TranslateText("VMsgBox2", "You need to check the option") + "\r\r" +
                               TranslateText("VMsgBox3", " \"Testee contains threads\"") + "\r\r" +
                               TranslateText("VMsgBox4", "to get correct results !!!"));
        }
        if (TimeStampFlagSeen && !TimeStampWarned) {
            TimeStampWarned = true;
            // The dialog also depends on the project setting TSWARN, which is taken as 1 when it
            // is missing.
            if (ReadProjectSettingInt("TSWARN", 1) == 1) host_->ShowTimeStampWarning();
        }
        // A ";;" in the line marks data from the other word size in the 32-bit build, and this
        // build's own data in the 64-bit build. There the first ";;" is turned into ";" and at
        // most 255 bytes after it are kept; for example "2400;;A;B;c" becomes "2400;A;B;c".
        const std::size_t dbl = used.find(";;");
#if KES_WORDSIZE == 32
        if (dbl != std::string::npos) {
            ShowOtherBitness();
            code = lrOtherBitness;
        }
#else
        if (dbl == std::string::npos) {
            ShowOtherBitness();
            code = lrOtherBitness;
        } else {
            used = used.substr(0, dbl) + ";" + used.substr(dbl + 2, 255);
        }
#endif
    }
    if (code == lrLoaded) {
        // What is left has the form clock;markerA;markerB;comment.
        TFieldSplitter sp(used);
        // Tested before Next, because Next uses up the separator.
        const bool cpuEnded = sp.HasSeparator();
        const std::string_view cpuField = sp.Next();
        // Without a separator the whole rest is the clock text, and the markers are then missing.
        const double mhz = ParseReal(cpuEnded ? cpuField : sp.Rest());
        std::string markerA, markerB;
        // Zero, negative, NaN (for which the comparison is false) and infinite clocks are refused.
        if (!(mhz > 0) || !std::isfinite(mhz)) {
            ShowRefusal(kStatusBadClock);
            code = lrBadClock;
        } else {
            T.CpuMHz = mhz;
            char buf[64];
            // The clock is rounded and capped at 9e18 so the integer conversion cannot overflow,
            // then padded to at least four characters: 800 becomes " 800".
            std::snprintf(buf, sizeof buf, "%4s", IntText(static_cast<std::int64_t>(std::nearbyint(std::min(mhz, 9e18)))).c_str());
            HeaderText = std::string("  CPU: ") + buf + " MHz /";
            if (!cpuEnded) code = lrMarker;
        }
        if (code == lrLoaded && !sp.HasSeparator()) code = lrMarker;
        if (code == lrLoaded) {
            markerA = std::string(sp.Next());
            // Marker A must be a known marker and must be followed by more text.
            if (sp.Rest().empty() || !IsMarkerA(markerA)) code = lrMarker;
        }
        if (code == lrLoaded) {
            Controls.MinMaxBox = MarkerMeansMinMax(markerA);
            Controls.MinMaxChildBox = Controls.MinMaxBox;
            // Marker B needs a separator after it; the comment after that separator may be empty
            // and then shows as "-".
            if (!sp.HasSeparator()) {
                code = lrMarker;
            } else {
                markerB = std::string(sp.Next());
                if (!IsMarkerB(markerB)) code = lrMarker;
            }
        }
        if (code == lrMarker) ShowMarkerError();
        if (code == lrLoaded) {
            T.CallGraphPresent = MarkerMeansCallLists(markerB);
            // Only valid UTF-8 from the file reaches the window.
            CommentText = sp.Rest().empty() ? std::string("-") : ValidUtf8(sp.Rest());
            Controls.RunComment = "  " + TranslateText("RunComment", "Comment") + ": " + CommentText;
        }
    }

    // The rest of the file only raises the last run.
    while (!s->Eof()) {
        s->ReadLn(line);
        // A read failure only stops the scan and leaves the code as it is.
        if (s->Status > 0) break;
        TFieldSplitter sp(line);
        const auto r = ParseInt32(SplitHeaderRunField(sp.Next()).Number);
        if (r && *r > LastRun) LastRun = *r;
    }
    return code;
}

// ---- results ----

std::int32_t TViewerCore::ReadResults(std::int32_t run, bool cycles) {
    // Reads every line of the results file that belongs to the run, plus every line whose run
    // number is 0, and adds one record for each. Lines of other runs are skipped, and a line above
    // LastRun ends reading. Returns lrLoaded or a negative code.
    bool failed = false;
    auto s = OpenReader(ResultsFileName, failed);
    if (failed) {
        ShowFileLocked();
        return lrLocked;
    }
    if (s->Status > 0) {
        ShowFileAccessError();
        return lrFileAccess;
    }
    bool undefinedSeen = false;
    std::string line;
    while (!s->Eof()) {
        s->ReadLn(line);
        // A line under 11 bytes, such as a trailing empty line, ends the data without error.
        if (line.size() < 11) break;
        if (s->Status > 0) return lrFileAccess;
        // Lines of 11 to 24 bytes, and lines with fewer than 14 separators, are format errors.
        if (line.size() < 25 || !HasSeparators(line, 14)) {
            ShowFileAccessError();
            return lrFileAccess;
        }
        TFieldSplitter sp(line);
        const TResultsRunField rf = SplitResultsRunField(sp.Next());
        const auto r = ParseInt32(rf.Number);
        if (!r) {
            ShowFileAccessError();
            return lrFileAccess;
        }
        // Run 0 lines are taken into whichever run is loaded, and they do not set RunText.
        if (*r != 0) {
            // FirstRun takes CurrentRun, not the number read, when the first positive run line is
            // seen.
            if (FirstRun == 0 && *r > 0) FirstRun = CurrentRun;
            if (*r != run) {
                // A run above every run known so far ends the read and raises LastRun; lower runs
                // are skipped.
                if (*r > LastRun) {
                    LastRun = *r;
                    break;
                }
                continue;
            }
            RunText = rf.Number;
        }
        if (T.MethodCount >= kMaxRecords) {
            ShowRefusal(kStatusTooManyRecords);
            return lrTableBounds;
        }
        // Records are counted from 1. MethodCount rises only after a line is complete, so a
        // refused line is never counted.
        const std::int32_t i = T.MethodCount + 1;
        T.Reserve(i);
        TMessDaten& rec = T.Rec(i);
        rec.Reset();
        rec.IsStartPoint = rf.StartPoint;
        // Texts from the file reach every window: only valid UTF-8 goes into the record.
        for (std::int32_t c = 2; c <= 5; ++c) {
            rec.ColumnText(c).assign(sp.Next());
            MakeValidUtf8(rec.ColumnText(c));
        }
        // Column 5 is kept both as text and as a real number.
        rec.ColumnValue(5) = ParseReal(rec.ColumnText(5));
        for (std::int32_t c = 6; c <= 14; ++c) {
            // Read as leniently as the files were always written: a field that is no integer
            // (an empty MinRT, say) counts as 0. A number that does not fit is no such field.
            const std::string_view before = sp.Rest();
            std::optional<std::int64_t> number;
            sp.NextInt64(number);
            // NextInt64 gives no number both for a field that is no integer and for one that
            // overflows. Only overflow is refused, for example "99999999999999999999".
            if (!number && IsDigits(before.substr(0, before.find(';')))) {
                ShowRefusal(kStatusValueTooLarge);
                return lrBadValue;
            }
            const std::int64_t v = number.value_or(0);
            // The counts and sums add up to the totals: a negative one would falsify them.
            if (v < 0 && (c == 6 || c == 10 || c == 14)) {
                ShowRefusal(kStatusNegativeValue);
                return lrBadValue;
            }
            rec.ColumnValue(c) = static_cast<double>(v);
            if (c == 6) {
                rec.RunCalls = v;
                rec.ColumnText(c) = FormatCount(v);
                continue;
            }
            rec.ColumnText(c) = FormatCycles(T, v);
            if (c == 10) {
                rec.RunRTSum = v;
                // The total would wrap on overflow, so the run is refused instead.
                if (__builtin_add_overflow(TotalRT, v, &TotalRT)) {
                    ShowRefusal(kStatusValueTooLarge);
                    return lrBadValue;
                }
            }
            if (c == 14) rec.RunRTSumChild = v;
        }
        // Column 15 is read like column 5, as text and as a real number.
        rec.ColumnText(15).assign(sp.Next());
        MakeValidUtf8(rec.ColumnText(15));
        rec.ColumnValue(15) = ParseReal(rec.ColumnText(15));

        // What follows column 15 holds the procedure number and the two call lists.
        const std::int32_t code = ParseCallLists(sp.Rest(), rec);
        switch (code) {
            case lrLoaded: break;
            case lrMarker: ShowMarkerError(); return code;
            case lrNegativeProc: ShowRefusal(kStatusNegativeProc); return code;
            case lrTableBounds:
            // For these codes ParseCallLists has already set the status.
            case lrBadValue: return code;  // the status says which bound or value
            default: ShowFileAccessError(); return code;
        }
        MakeSortNameInto(rec.SortName, rec.Unit(), rec.Class(), rec.Method());
        // The message appears at most once per results read, for the first record with unit
        // "method", class "name" and a method starting with "undefined".
        if (!undefinedSeen && rec.Unit() == "method" && rec.Class() == "name" && rec.Method().rfind("undefined", 0) == 0) {
            undefinedSeen = true;
            host_->ShowMessage(
                TranslateText("Undef1", "Undefined method found. This means that a profiled") + "\r" +
                TranslateText("Undef2", "DCU-file exists but the appropriate PAS- or INC-") + "\r" +
                TranslateText("Undef3", "file was NOT processed at last profiler run !!!") + "\r\r" +
                TranslateText("Undef4", "Possible reasons: file is missing, write-protected") + "\r" +
                TranslateText("Undef5", "or excluded. Files that are to be excluded from") + "\r" +
                TranslateText("Undef6", "measurement have to be cleaned before exclusion,") + "\r" +
                TranslateText("Undef7", "otherwise the measurement results for other files") + "\r" +
                TranslateText("Undef8", "or methods are missing !!!"));
        }
        // In time mode column 8 is replaced by the average runtime per call, column 10 divided by
        // column 6; 500 over 4 calls gives 125. In cycles mode column 8 keeps the file's value.
        if (!cycles) {
            // A routine without calls has no average.
            const double av = rec.RunCalls != 0 ? rec.ColumnValue(10) / rec.ColumnValue(6) : 0.0;
            rec.ColumnValue(8) = std::isfinite(av) ? av : 0.0;
            rec.ColumnText(8) = FormatTime(T, rec.ColumnValue(8));
        }
        T.MethodCount = i;
    }
    return lrLoaded;
}

// Reads "proc;callerCount;peer;calls;time;...;calleeCount;peer;calls;time;...". A leading "+" on
// the procedure number marks the routine recursive, and the sign is still accepted by ParseInt64.
// The return value is a load code, and the status is set only for the range refusals.
std::int32_t TViewerCore::ParseCallLists(std::string_view rest, TMessDaten& rec) {
    TFieldSplitter sp(rest);
    if (!sp.HasSeparator()) return lrMarker;  // the line ends after the procedure number
    const std::string_view procField = sp.Next();
    rec.IsRecursive = !procField.empty() && procField[0] == '+';
    const auto proc = ParseInt64(procField);
    if (!proc) return lrFileAccess;
    if (*proc < 0) return lrNegativeProc;
    if (*proc > kMaxRecords) {
        ShowRefusal(kStatusProcOutOfRange);
        return lrTableBounds;
    }
    rec.ProcNumber = static_cast<std::int32_t>(*proc);

    // A missing count field gives missingCount: lrMarker for the callers and lrFileAccess for the
    // callees. The count must lie between 0 and kMaxPeers, and each peer needs three integer
    // fields.
    auto readList = [&](TCallDataA& list, std::int32_t& count, std::int32_t missingCount) -> std::int32_t {
        if (!sp.HasSeparator()) return missingCount;
        const auto n = ParseInt64(sp.Next());
        if (!n) return lrFileAccess;
        if (*n < 0 || *n > kMaxPeers) {
            ShowRefusal(kStatusCallCount);
            return lrTableBounds;
        }
        for (std::int32_t k = 0; k < *n; ++k) {
            std::int64_t v[3];
            for (std::int64_t& x : v) {
                std::optional<std::int64_t> p;
                if (!sp.NextInt64(p) || !p) return lrFileAccess;
                x = *p;
            }
            // A negative call count is refused; a negative time is accepted.
            if (v[1] < 0) {
                ShowRefusal(kStatusNegativeValue);
                return lrBadValue;
            }
            // A peer number that no record can carry must not pass for the placeholders.
            list.Peers[k].PeerProc = v[0] >= 0 && v[0] <= kMaxRecords ? static_cast<std::int32_t>(v[0]) : -1;
            list.Peers[k].PeerCalls = v[1];
            list.Peers[k].PeerTime = v[2];
        }
        // The count is stored only after the whole list has been read.
        count = static_cast<std::int32_t>(*n);
        return lrLoaded;
    };
    std::int32_t code = readList(rec.CallersList, rec.CallerCount, lrMarker);
    if (code == lrLoaded) code = readList(rec.CalleesList, rec.CalleeCount, lrFileAccess);
    // After any failure both counts are set to 0, so no half-read list is used later.
    if (code != lrLoaded) {
        rec.CallerCount = 0;
        rec.CalleeCount = 0;
    }
    return code;
}

// ---- history ----

std::int32_t TViewerCore::CompareHistory() {
    // Reads the history file and compares each record's run figures with its history line. The
    // results go to the change flags and to columns 17 and 18. Returns lrHistory, with the status
    // set, when the file cannot be opened or holds a malformed line.
    Status(" Retrieving history data");
    const std::int32_t n = T.MethodCount;
    // Routines by a hash of their three texts; equal texts are then compared in full.
    auto hashOf = [](std::string_view u, std::string_view c, std::string_view m) {
        std::size_t h = std::hash<std::string_view>{}(u);
        h = h * 1000003u ^ std::hash<std::string_view>{}(c);
        return h * 1000003u ^ std::hash<std::string_view>{}(m);
    };
    // (hash, record) pairs sorted: a look-up is a binary search, and no node per routine.
    std::vector<std::pair<std::size_t, std::int32_t>> byName;
    byName.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 1; i <= n; ++i) {
        TMessDaten& r = T.Rec(i);
        // History values start equal to the run values, so a routine missing from the history
        // compares as unchanged.
        r.HistCalls = r.RunCalls;
        r.HistRTSum = r.RunRTSum;
        r.HistRTSumChild = r.RunRTSumChild;
        r.ColumnValue(17) = 0;
        r.ColumnValue(18) = 0;
        r.InHistory = false;
        byName.emplace_back(hashOf(r.Unit(), r.Class(), r.Method()), i);
    }
    // The pairs sort by hash and then by record number, so records with equal hashes stand in
    // table order.
    std::sort(byName.begin(), byName.end());
    bool failed = false;
    auto h = OpenReader(HistoryFileName, failed);
    std::int32_t lineNo = 0;
    auto bad = [&]() {
        // The status keeps its one text; where the fault is goes to the terminal.
        if (lineNo == 0)
            std::fprintf(stderr, "history file %s: cannot be read\n", HistoryFileName.c_str());
        else
            std::fprintf(stderr, "history file %s, line %d: not a history line\n", HistoryFileName.c_str(),
                         static_cast<int>(lineNo));
        ShowFileAccessError();
        return lrHistory;
    };
    // lineNo is still 0 here, so the terminal message says the file could not be read.
    if (failed || h->Status > 0) return bad();
    std::string line;
    THistoryLine hl;
    while (!h->Eof()) {
        h->ReadLn(line);
        // A read failure ends the comparison early without an error.
        if (h->Status > 0) break;
        ++lineNo;
        if (line.empty()) continue;  // an empty history holds no lines, not a bad one
        // One malformed line refuses the whole comparison.
        if (ParseHistoryLine(line, hl) != THistoryParse::Ok) return bad();
        // Compared with the record texts, which hold valid UTF-8 only.
        MakeValidUtf8(hl.Unit);
        MakeValidUtf8(hl.Class);
        MakeValidUtf8(hl.Method);
        // The first record in table order with exactly these texts: equal hashes stand in
        // record order.
        std::int32_t found = 0;
        // Record numbers start at 1, so {h, 0} makes lower_bound land on the first pair with hash
        // h.
        const std::size_t h = hashOf(hl.Unit, hl.Class, hl.Method);
        for (auto it = std::lower_bound(byName.begin(), byName.end(), std::pair<std::size_t, std::int32_t>{h, 0});
             it != byName.end() && it->first == h && found == 0; ++it) {
            const TMessDaten& r = T.Rec(it->second);
            if (r.Unit() == hl.Unit && r.Class() == hl.Class && r.Method() == hl.Method) found = it->second;
        }
        // History lines matching no record are ignored. If several lines match the same record,
        // the last one wins.
        if (found == 0) continue;
        TMessDaten& r = T.Rec(found);
        r.HistRTSum = hl.RTSum;
        r.HistCalls = hl.Calls;
        r.HistRTSumChild = hl.RTSumChild;
        r.InHistory = true;
    }
    HistoryCompared = true;
    Controls.SortButMax = true;
    Controls.SortButMaxCH = true;
    // The threshold is 1% of the total runtime, for example 500 for a total of 50000. It becomes 1
    // when the total is 0.
    double threshold = static_cast<double>(TotalRT) / 100.0;
    if (threshold == 0) threshold = 1;
    // d is the runtime the run would have taken at the history average, minus the actual runtime.
    // For a history of 1000 over 10 calls and a run of 1500 over 12 calls, d is 1200 - 1500 =
    // -300, which means "slower" when the threshold is below 300. change is the distance between
    // the run average and the rounded history average.
    auto compare = [&](std::int64_t hist, std::int64_t runSum, std::int64_t histCalls, std::int64_t runCalls,
                       double av, TVergleich& flag, double& change) {
        flag = TVergleich::ergUnterschiedKlein;
        // Equal sums leave the flag "small" and do not touch the change column, which is still 0.
        if (hist == runSum) return;
        // A history routine without calls has no average: count it as 0.
        const double histAv = histCalls != 0 ? static_cast<double>(hist) / static_cast<double>(histCalls) : 0.0;
        const double d = histAv * static_cast<double>(runCalls) - static_cast<double>(runSum);
        if (std::isfinite(d) && std::fabs(d) > threshold)
            flag = d < 0 ? TVergleich::ergLangsamer : TVergleich::ergSchneller;
        const double c = std::fabs(av - std::nearbyint(histAv));
        change = std::isfinite(c) ? c : 0.0;
    };
    for (std::int32_t i = 1; i <= n; ++i) {
        TMessDaten& r = T.Rec(i);
        compare(r.HistRTSum, r.RunRTSum, r.HistCalls, r.RunCalls, r.ColumnValue(8), r.ChangeFlag, r.ColumnValue(17));
        compare(r.HistRTSumChild, r.RunRTSumChild, r.HistCalls, r.RunCalls, r.ColumnValue(12), r.ChangeFlagChild,
                r.ColumnValue(18));
    }
    Controls.LegendVisible = true;
    return lrLoaded;
}

// ---- filters ----

void TViewerCore::ApplyFilters() {
    // Removes records whose average runtime is below the limit, or whose method fails the name
    // pattern. Call-list entries that point to removed procedures are marked, and the table is
    // compacted. Records with kKeepProcNumber are never removed.
    const std::int32_t n = T.MethodCount;
    if (n <= 0) return;
    const bool byRuntime = ExcludeThreshold != 0;
    if (!byRuntime && !NameFilterOn) return;
    // Bit 1 marks removal by runtime and bit 2 removal by name. procGone is indexed by procedure
    // number.
    std::vector<std::uint8_t> drop(static_cast<std::size_t>(n) + 1, 0);
    std::vector<bool> procGone(static_cast<std::size_t>(kTableSize) + 1, false);
    if (byRuntime) {
        Status(" Filtering out small runtime routines");
        // The threshold is scaled by the CPU clock and compared with column 8.
        const double limit = T.CpuMHz * ExcludeThreshold;
        for (std::int32_t i = 1; i <= n; ++i) {
            const TMessDaten& r = T.Rec(i);
            if (r.ColumnValue(8) < limit && r.ProcNumber != kKeepProcNumber) {
                drop[i] = 1;
                procGone[r.ProcNumber] = true;
            }
        }
    }
    if (NameFilterOn) {
        Status(" Filtering out according to filter");
        std::string pattern;
        bool substring = false;
        // Without "*" the whole text must start the method name. With "abc*" only "abc" must start
        // it, and whatever follows the star is ignored. With "*abc" the text may appear anywhere
        // in the name, so "*Paint" matches "OnPaintBox". The comparison ignores ASCII case.
        const std::size_t star = NameFilterText.find('*');
        if (star == std::string::npos) {
            pattern = NameFilterText;
        } else if (star > 0) {
            pattern = NameFilterText.substr(0, star);
        } else {
            pattern = NameFilterText.substr(1, 255);
            substring = true;
        }
        pattern = UpperAscii(pattern);
        auto upper = [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; };
        auto occursAt = [&](const std::string& m, std::size_t at) {
            for (std::size_t k = 0; k < pattern.size(); ++k)
                if (upper(m[at + k]) != pattern[k]) return false;
            return true;
        };
        for (std::int32_t i = 1; i <= n; ++i) {
            const TMessDaten& r = T.Rec(i);
            bool pass = false;
            const std::string& m = r.Method();
            // An empty pattern, or a method shorter than the pattern, lets nothing pass.
            if (!pattern.empty() && m.size() >= pattern.size()) {
                const std::size_t last = substring ? m.size() - pattern.size() : 0;
                for (std::size_t at = 0; at <= last && !pass; ++at) pass = occursAt(m, at);
            }
            if (!pass && r.ProcNumber != kKeepProcNumber) {
                drop[i] |= 2;
                procGone[r.ProcNumber] = true;
            }
        }
    }
    // One pass over all call lists for every routine dropped.
    for (std::int32_t i = 1; i <= n; ++i) {
        TMessDaten& r = T.Rec(i);
        for (auto [list, count] : {std::pair{&r.CallersList, r.CallerCount}, std::pair{&r.CalleesList, r.CalleeCount}}) {
            // Only the first 15 entries of each list are checked.
            for (std::int32_t k = 0; k < std::min(count, 15); ++k) {
                TCallData& p = list->Peers[k];
                if (p.PeerProc >= 0 && p.PeerProc <= kTableSize && procGone[p.PeerProc]) p.PeerProc = PeerFilteredOut;
            }
        }
    }
    Status(" Deleting methods filtered out");
    // The counter assumes Compact calls the predicate once per record, in table order starting
    // from record 1.
    T.MethodCount = T.Compact(n, [&, i = 0](const TMessDaten&) mutable { return drop[++i] == 0; });
    T.IdentitySortIndex(T.MethodCount);
}

// Builds the map from procedure number to record position for the first count records. Each
// call-list entry is then replaced by the position of its peer, PeerUnknown when no record carries
// that procedure, or left as PeerFilteredOut.
void TViewerCore::ResolveCallLists(std::int32_t count) {
    T.ResetProcToRecord();
    for (std::int32_t i = 1; i <= count; ++i) T.SetProcToRecord(T.Rec(i).ProcNumber, i);
    for (std::int32_t i = 1; i <= count; ++i) {
        TMessDaten& r = T.Rec(i);
        for (auto [list, cnt] : {std::pair{&r.CallersList, r.CallerCount}, std::pair{&r.CalleesList, r.CalleeCount}}) {
            for (std::int32_t k = 0; k < cnt && k < kMaxPeers; ++k) {
                TCallData& p = list->Peers[k];
                if (p.PeerProc == PeerFilteredOut) continue;
                // The entry at index 15 is set to 1 and not looked up.
                if (k == 15) {
                    p.PeerProc = 1;
                    continue;
                }
                const std::int32_t pos = p.PeerProc >= 0 && p.PeerProc <= kMaxRecords ? T.ProcToRecord(p.PeerProc) : -1;
                p.PeerProc = pos < 0 ? PeerUnknown : pos;
            }
        }
    }
}

// ---- run navigation ----

void TViewerCore::DoPrevious() {
    // Searching back means that, when the run below is missing, the nearest lower run present is
    // loaded.
    const std::int32_t saved = SortId;
    --CurrentRun;
    LoadResult = LoadRun(CurrentRun, T.CyclesMode, true, false);
    // On failure the buttons stay as they were, and CurrentRun keeps its new value.
    if (LoadResult < 0) return;
    ApplySortId(saved);
    host_->HideHistForm();
    Grids.StringGridDet.SetMarkedRow(-1);
    if (FirstRun < CurrentRun)
        Controls.PrevBut = true;
    else if (FirstRun == CurrentRun)
        Controls.PrevBut = false;
    if (LastRun > CurrentRun) Controls.NextBut = true;
}

void TViewerCore::DoNext() {
    // A missing run is replaced by the next higher run present in the header file.
    ++CurrentRun;
    ShowCurrentRunKeepingSort();
}

void TViewerCore::RunNr(const std::string& runEditText) {
    // Text that is not an integer is ignored.
    const auto parsed = ParseInt32(runEditText);
    if (!parsed) return;
    std::int32_t n = *parsed;
    // The run is clamped into FirstRun..LastRun; with runs 1 to 7, typing 9 loads 7.
    if (n < FirstRun) {
        Controls.RunEdit = IntText(FirstRun);
        Controls.PrevBut = false;
        n = FirstRun;
    }
    if (n <= FirstRun) Controls.PrevBut = false;
    if (n > LastRun) {
        Controls.RunEdit = IntText(LastRun);
        n = LastRun;
    }
    CurrentRun = n;
    ShowCurrentRunKeepingSort();
}

void TViewerCore::ShowCurrentRunKeepingSort() {
    // Reloads without searching back and applies the saved sort again. The Previous button is only
    // switched on here, never off.
    const std::int32_t saved = SortId;
    LoadResult = LoadRun(CurrentRun, T.CyclesMode, false, false);
    if (LoadResult < 0) return;
    ApplySortId(saved);
    host_->HideHistForm();
    Grids.StringGridDet.SetMarkedRow(-1);
    if (FirstRun < CurrentRun) Controls.PrevBut = true;
    Controls.NextBut = LastRun > CurrentRun;
}

}  // namespace kes
