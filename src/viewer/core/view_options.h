#pragma once
// The viewer options without their window: the three time-display boxes that behave like
// radio buttons, the fixed unit, and the values the main window copies into the viewer when it
// starts it. The options write the viewer's TimeUnitMode themselves.
#include <cstdint>
#include <string>

#include "viewer/core/mess_data.h"

namespace kes {

// The viewer's TimeUnitMode, which FormatTime reads from the table. The viewer links its
// table's field here once it is built (the field takes the current value); until then, or
// after LinkTimeUnitMode(nullptr), the options keep the value themselves.
void LinkTimeUnitMode(TResultTyp* field);
TResultTyp& TimeUnitMode();

struct TViewOptions {
    // The states of the controls; these are the states at program start.
    bool VCycleBut = false;
    bool VTimeBut = true;
    bool FTimeBut = false;
    bool ResUnitsEnabled = false;
    std::int32_t ResUnitsItem = 0;  // 0 µs, 1 ms, 2 sec; -1 none selected

    // A click on one of the three boxes: that one checked, the other two not.
    void VTimeButClick();   // automatic unit: TimeUnitMode := resVar
    void VCycleButClick();  // cycles: TimeUnitMode kept
    void FTimeButClick();   // fixed unit: SetTimeUnitMode
    void UnitChange(std::int32_t item);  // a click in the unit group
    void SetTimeUnitMode();              // from ResUnitsItem; none selected keeps it
};

// The minimum runtime in µs for CheckExclude and the radio button 0..3 (1, 10, 100, 1000 µs);
// 0 (no filter) when CheckExclude is off.
double ExcludeThresholdOf(bool checkExclude, std::int32_t radioIndex);

// What the main window copies into the viewer and hands to ShowData.
struct TViewerStartValues {
    bool Cycles = false;
    double ExcludeThreshold = 0;
    std::string HistoryFileName;
    bool CompareWithHistory = false;
    std::string NameFilterText;
    bool NameFilterOn = false;
};

// The history dialog's initial directory: the directory part of the project file path, with
// its "/"; empty with no project.
std::string HistoryDialogDirectory(const std::string& projectFileName);

}  // namespace kes
