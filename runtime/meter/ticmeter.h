// C interface of the measurement library that instrumented programs call through the Ticlink unit.
#pragma once
#include <stdint.h>

#if defined(__i386__)
#define TIC_CDECL __attribute__((cdecl))
#else
#define TIC_CDECL
#endif
#define TIC_API extern "C" __attribute__((visibility("default"))) TIC_CDECL

// Called by the inserted entry and exit lines of every measured body.
TIC_API void TicStop(void);
TIC_API void TicEnter(void* self, uint32_t entry);  // entry: procedure number | stamp << 16
TIC_API void TicExit(uint32_t proc);

// Switches measurement on and off while the program runs (AUTOSTART off, online window).
TIC_API void TicMeasureOn(void);
TIC_API void TicMeasureOff(void);
TIC_API int32_t TicMeasuring(void);
// The online window opened: the run carries the online markers.
TIC_API void TicLiveRun(void);

// The Pascal unit hands a routine that runs Count empty calls, instrumented (1) or plain (0),
// so the cost of its own try/finally frame is measured and subtracted too; nil measures the
// library's own C calls.
typedef void (TIC_CDECL* TicCalibrateRun)(int32_t count, int32_t instrumented);
TIC_API void TicCalibrate(TicCalibrateRun run);

// Writes the result files now; later calls do nothing. Called from the unit's finalization.
TIC_API void TicFinish(void);

// Starts anew with the settings and roster of Dir and results named Dir/Name.*: for tests.
TIC_API void TicReset(const char* dir, const char* name);

// Calibrated costs in cycles: entry part, exit part (for tests and the benchmark).
TIC_API void TicOverhead(int64_t* enter_cost, int64_t* exit_cost);
