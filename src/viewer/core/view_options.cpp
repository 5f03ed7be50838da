/*
 * Holds the time display mode, either in a variable of its own or in a field linked through
 * LinkTimeUnitMode, and turns clicks on the display boxes and the unit group into that mode. The
 * cycles box leaves the mode unchanged.
 */
#include "viewer/core/view_options.h"

namespace kes {

namespace {
TResultTyp ownTimeUnitMode = TResultTyp::resVar;
TResultTyp* linkedTimeUnitMode = nullptr;
}  // namespace

void LinkTimeUnitMode(TResultTyp* field) {
    // The current value is read before the link changes and written through the new link, so it
    // carries over in both directions.
    const TResultTyp current = TimeUnitMode();
    linkedTimeUnitMode = field;
    TimeUnitMode() = current;
}

TResultTyp& TimeUnitMode() { return linkedTimeUnitMode ? *linkedTimeUnitMode : ownTimeUnitMode; }

void TViewOptions::VTimeButClick() {
    FTimeBut = false;
    VTimeBut = true;
    VCycleBut = false;
    ResUnitsEnabled = false;
    TimeUnitMode() = TResultTyp::resVar;
}

void TViewOptions::VCycleButClick() {
    FTimeBut = false;
    VTimeBut = false;
    VCycleBut = true;
    ResUnitsEnabled = false;
}

void TViewOptions::FTimeButClick() {
    FTimeBut = true;
    VTimeBut = false;
    VCycleBut = false;
    ResUnitsEnabled = true;
    SetTimeUnitMode();
}

void TViewOptions::UnitChange(std::int32_t item) {
    ResUnitsItem = item;
    SetTimeUnitMode();
}

void TViewOptions::SetTimeUnitMode() {
    switch (ResUnitsItem) {
    case 0: TimeUnitMode() = TResultTyp::resMicro; break;
    case 1: TimeUnitMode() = TResultTyp::resMilli; break;
    case 2: TimeUnitMode() = TResultTyp::resSec; break;
    default: break;
    }
}

double ExcludeThresholdOf(bool checkExclude, std::int32_t radioIndex) {
    if (!checkExclude) return 0;
    switch (radioIndex) {
    case 0: return 1;
    case 1: return 10;
    case 2: return 100;
    case 3: return 1000;
    default: return 0;
    }
}

std::string HistoryDialogDirectory(const std::string& projectFileName) {
    // Only '/' is treated as a separator; for example "dir/proj" gives "dir/".
    const auto slash = projectFileName.rfind('/');
    if (slash == std::string::npos) return std::string();
    return projectFileName.substr(0, slash + 1);
}

}  // namespace kes
