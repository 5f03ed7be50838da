#pragma once
// The result viewer without its window: loads one run of the result files into the
// measurement table and the grid and chart models, compares it with a history file, filters,
// orders the details table and steps between runs. A GTK window owns one TViewerCore, binds
// its widgets to Grids and Controls, implements IViewerHost, and calls the entry points from
// its handlers (ShowData from the main window's "Start viewer", DoPrevious/DoNext/RunNr from
// the run controls, DetailsHeaderClicked/ChangeSort/ChangeSortCH from the details page).
// After each call it copies Controls into its widgets.
#include <cstdint>
#include <string>

#include "support/grid_model.h"
#include "viewer/core/mess_data.h"
#include "viewer/core/viewer_grids.h"
#include "viewer/core/viewer_host.h"

namespace kes {

// LoadRun results. Callers only test for a negative value.
enum : std::int32_t {
    lrLoaded = 0,
    lrFileAccess = -1,     // also the missing .tx3 file
    lrFileEmpty = -2,
    lrHistory = -3,
    lrMarker = -4,
    lrNegativeProc = -5,
    lrLocked = -6,
    lrOtherBitness = -7,
    lrTableBounds = -8,    // more records, peers or procedure numbers than the table holds
    lrBadClock = -9,       // CPU clock 0 or not a number
    lrBadValue = -10,      // a negative count or sum, or a number beyond 64 bits
};

// The state of the window's controls as the loader leaves it.
struct TViewerControls {
    std::string RTLabel;
    std::string RunEdit;
    std::string RunComment;
    std::string LabDetails;
    bool LabDetailsBold = false;
    TPaintColour LabDetailsColour = Rgb(0x000080);
    bool HistBut = false, PrevBut = false, NextBut = false, NotCalledBut = false;
    bool SortButMax = false, SortButMaxCH = false;
    bool MinMaxBox = false, MinMaxChildBox = false;
    bool LegendVisible = false;  // the sixteen history legend controls
};

class TViewerCore {
public:
    TViewerCore();

    // What the window needs.
    void SetHost(IViewerHost* host) { host_ = host ? host : &noHost_; }
    // The grids' text widths (Arial of the window). For full tables hand in a
    // TCharWidthMeasurer over the toolkit's measurer; without one every character is 7 pixels.
    void SetMeasurer(TTextMeasurer* m) { measurer_ = m ? m : &fixedMeasurer_; }
    TMessTables T;
    TViewerGrids Grids;
    TViewerControls Controls;

    // Fields of the viewer window that the main window and the loader set.
    std::string ResultsFileName;
    std::string HistoryFileName;
    bool CompareWithHistory = false;
    std::string NameFilterText;
    bool NameFilterOn = false;
    double ExcludeThreshold = 0;
    std::int32_t FirstRun = 0, LastRun = 0, CurrentRun = 1;
    std::int64_t TotalRT = 0;
    bool HistoryCompared = false;
    std::int32_t NeverCalledCount = 0;
    std::string UnitText, HeaderText, SummaryText, CommentText, RunText;
    bool ThreadsFlagSeen = false, ThreadsWarned = false, TimeStampFlagSeen = false, TimeStampWarned = false;
    std::int32_t LoadResult = 0;
    std::int32_t SortId = 2;
    bool ReverseOrder = false;
    std::int32_t TopCount = 0;

    // Entry points.
    void ShowData(bool cycles, bool nameFilterOn, double excludeThreshold);
    std::int32_t LoadRun(std::int32_t& run, bool cycles, bool searchBack, bool resetWarnings);
    void DoPrevious();
    void DoNext();
    void RunNr(const std::string& runEditText);  // the Enter key in RunEdit

    // Details table orderings (sort ids 2..15, 17, 18).
    void ApplySortId(std::int32_t id);
    void DetailsHeaderClicked(std::int32_t col);  // left click on header column col
    void SortCommand(std::int32_t id);             // the command of one sort id
    void ChangeSort() { SortCommand(17); }
    void ChangeSortCH() { SortCommand(18); }
    void FillDetailsAscending(std::int32_t id);
    void FillDetailsDescending(std::int32_t id);

    void ColourHistoryCells(std::int32_t record, std::int32_t row, TStringGridPlus& grid);
    void RelayoutResultGrids();

    // A run is loaded: the last load went through (a refused one leaves none).
    bool RunLoaded() const { return runLoaded_; }
    // Writing files. 0 written, negative when the file could not be written. Without a loaded
    // run nothing is written and an existing file stays as it is (kNoRunLoaded): the tables
    // of a refused run hold its error, not data.
    std::int32_t WriteHistoryFile(const std::string& fileName);
    std::int32_t ExportPage(std::int32_t page, const std::string& fileName);
    // The window was hidden: the record texts are released.
    void ReleaseTexts();

    // The first measured record with exactly these texts (letter case counts); 0 for none.
    std::int32_t FindMeasuredRecord(const std::string& unit, const std::string& cls, const std::string& method) const;
    // The history averages per call of a details row, without and with child times, for the
    // runtime-history pop-up: "???" for a row of no measured record, "---" without a history
    // entry (or when the history's call count is 0).
    void RuntimeHistoryTexts(const std::string& unit, const std::string& cls, const std::string& method,
                             std::string& plain, std::string& child) const;

    // The never-called routines of the loaded run, in unit/class/method order.
    std::int32_t NeverCalledFirst() const { return T.MethodCount + 1; }

private:
    struct TRunHeader;
    std::int32_t ReadRunHeader(std::int32_t& run, bool searchBack);
    std::int32_t ReadResults(std::int32_t run, bool cycles);
    std::int32_t ParseCallLists(std::string_view rest, TMessDaten& rec);
    std::int32_t CompareHistory();
    void ApplyFilters();
    void ResolveCallLists(std::int32_t count);
    void Refuse();

    // Statistics and tables.
    void ClearPages();
    void FillGroups();
    void FillTopTables();
    void FillDetails();
    void ReadNeverCalled();
    void FillStartPoints();
    void ClearStartPoints();

    void Status(const std::string& text);
    void ShowFileAccessError();
    void ShowFileEmpty();
    void ShowMarkerError();
    void ShowFileLocked();
    void ShowOtherBitness();
    void ShowRefusal(const std::string& text);
    // Loads CurrentRun in the present sort order and sets the run buttons (next, and previous on).
    void ShowCurrentRunKeepingSort();
    void BlinkTimeStampWarning();

    bool runLoaded_ = false;
    IViewerHost noHost_;
    IViewerHost* host_ = &noHost_;
    TFixedWidthMeasurer fixedMeasurer_;
    TTextMeasurer* measurer_ = &fixedMeasurer_;
};

inline constexpr std::int32_t kNoRunLoaded = -5;

// The status texts of the refusals the table bounds and the run's values call for.
inline constexpr const char* kStatusNegativeProc = "Negative procedure number";
inline constexpr const char* kStatusTooManyRecords = " Error, more than 64001 methods in the results";
inline constexpr const char* kStatusProcOutOfRange = " Error, procedure number above 64001";
inline constexpr const char* kStatusCallCount = " Error, call list count outside 0..16";
inline constexpr const char* kStatusBadClock = " Error, CPU clock rate missing or 0";
inline constexpr const char* kStatusNegativeValue = " Error, negative call count or runtime sum";
inline constexpr const char* kStatusValueTooLarge = " Error, call count or runtime sum beyond 64 bits";

}  // namespace kes
