// Marker texts of the run header; the viewer accepts exactly these.
#pragma once

namespace tic {
constexpr const char* kMarkerMinMaxOn = "MINMAXON";
constexpr const char* kMarkerMinMaxOff = "MINMAXOFF";
constexpr const char* kMarkerCallsOn = "CALLGRAPHON";
constexpr const char* kMarkerCallsOff = "CALLGRAPHOFF";
// A run with the online window: its Stop and Start leave minimum and maximum meaningless.
constexpr const char* kMarkerMinMaxLive = "MINMAXLIVE";
constexpr const char* kMarkerCallsLive = "CALLGRAPHLIVE";
}  // namespace tic
