/*
 * Sets up the ten result grids and five bar charts of the viewer. The constructor goes through
 * page indices 0..9, gets each page's grid from GridOfPage, gives it its header row and at most
 * one bold column, then sets a few column styles and the chart heights. One page index ties
 * together the grid, its component name and its caption, so the two name tables, the head and bold
 * arrays and the switch in GridOfPage must keep the same order. GridByName turns a name back into
 * that index.
 */
#include "viewer/core/viewer_grids.h"

#include "viewer/core/time_format.h"

namespace kes {

namespace {
// Indexed by page, so kNames[p] is the component name of GridOfPage(p).
const char* const kNames[10] = {"StringGridDet",   "StringGridRT",    "StringGridTTRT", "StringGridCall",
                                "StringGridTTCall", "StringGridChild", "StringGridTTChild", "StringGridObj",
                                "StringGridUni",   "StringGridStart"};
const char* const kCaptions[10] = {"Details",          "Max RT-T",           "Max RT-G", "Max Calls-T",
                                   "Max Calls-G",      "Max RT incl child-T", "Max RT incl child-G",
                                   "RT-Classes",       "RT-Units",           "StartPoints"};
}  // namespace

TViewerGrids::TViewerGrids() {
    // Pages 1, 3 and 5 share HeadTopList, and page 9 reuses the details header.
    const THeadLine* heads[10] = {&HeadDetails,  &HeadTopList,       &HeadTopRTSum, &HeadTopList,
                                  &HeadTopCalls, &HeadTopList,       &HeadTopRTSumChild,
                                  &HeadClassSum, &HeadUnitSum,       &HeadDetails};
    // The bold column of each page, where -1 means none. For example, page 1 sets ColBold[9] of
    // StringGridRT.
    const std::int32_t bold[10] = {-1, 9, 4, 5, 4, 13, 4, 4, 4, 13};
    for (std::int32_t p = 0; p < kPages; ++p) {
        TStringGridPlus* g = GridOfPage(p);
        g->SetHeadLine(*heads[p]);
        if (bold[p] >= 0) g->ColBold[bold[p]] = true;
    }
    // The style matrix is sized once, by the rows of its grid at the first style: the details
    // table, which holds only the rows of its run, gets the room for every routine now.
    StringGridDet.SetCellStyle(0, 1, sgNormal);
    // Only these grids get column colours: time styles on the runtime columns of the child, class
    // and unit pages.
    StringGridTTChild.ColStyles[4] = sgChildTime;
    StringGridTTChild.ColStyles[5] = sgChildTime;
    StringGridObj.ColStyles[5] = sgTime;
    StringGridUni.ColStyles[5] = sgTime;
    // All five charts get the same height.
    for (TPaintBoxG* b : {&GaugesRT, &GaugesCALL, &GaugesChild, &GaugesOBJ, &GaugesUni}) b->Height = 245;
}

// The case order matches kNames and kCaptions. Any index outside 0..9, such as -1 or 10, gives
// nullptr.
TStringGridPlus* TViewerGrids::GridOfPage(std::int32_t page) {
    switch (page) {
        case 0: return &StringGridDet;
        case 1: return &StringGridRT;
        case 2: return &StringGridTTRT;
        case 3: return &StringGridCall;
        case 4: return &StringGridTTCall;
        case 5: return &StringGridChild;
        case 6: return &StringGridTTChild;
        case 7: return &StringGridObj;
        case 8: return &StringGridUni;
        case 9: return &StringGridStart;
        default: return nullptr;
    }
}

// An out-of-range page gives an empty C string rather than a null pointer.
const char* TViewerGrids::PageGridName(std::int32_t page) { return page >= 0 && page < kPages ? kNames[page] : ""; }
const char* TViewerGrids::PageCaption(std::int32_t page) { return page >= 0 && page < kPages ? kCaptions[page] : ""; }

// The match is exact and case-sensitive, and the first of the ten names that matches wins.
TStringGridPlus* TViewerGrids::GridByName(const std::string& name) {
    for (std::int32_t p = 0; p < kPages; ++p)
        if (name == kNames[p]) return GridOfPage(p);
    return nullptr;
}

}  // namespace kes
