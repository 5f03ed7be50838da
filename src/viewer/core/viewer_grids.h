#pragma once
// The models of the viewer window's ten result grids and five bar charts, by their component
// names, with the header rows, bold columns and column colours the window starts with.
#include <array>
#include <cstdint>
#include <string>

#include "support/bar_chart.h"
#include "support/grid_model.h"

namespace kes {

struct TViewerGrids {
    TViewerGrids();

    TStringGridPlus StringGridDet{15, 110};
    TStringGridPlus StringGridRT{15, 13};
    TStringGridPlus StringGridTTRT{6, 13};
    TStringGridPlus StringGridCall{15, 13};
    TStringGridPlus StringGridTTCall{6, 13};
    TStringGridPlus StringGridChild{15, 13};
    TStringGridPlus StringGridTTChild{6, 13};
    TStringGridPlus StringGridObj{6, 13};
    TStringGridPlus StringGridUni{6, 13};
    TStringGridPlus StringGridStart{15, 110};

    TPaintBoxG GaugesRT, GaugesCALL, GaugesChild, GaugesOBJ, GaugesUni;

    static constexpr std::int32_t kPages = 10;
    // The grid of page index 0..9 (hidden pages counted); nullptr outside.
    TStringGridPlus* GridOfPage(std::int32_t page);
    static const char* PageGridName(std::int32_t page);
    // By component name ("StringGridDet" ...); nullptr when there is none.
    TStringGridPlus* GridByName(const std::string& name);
    static const char* PageCaption(std::int32_t page);
};

}  // namespace kes
