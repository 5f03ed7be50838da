// Marker texts of the run header; the viewer accepts exactly these.
#pragma once

namespace tic {
constexpr const char* kMarkerMinMaxOn = "MINMAXON";
constexpr const char* kMarkerMinMaxOff = "MINMAXOFF";
constexpr const char* kMarkerCallsOn = "CALLGRAPHON";
constexpr const char* kMarkerCallsOff = "CALLGRAPHOFF";
}  // namespace tic
