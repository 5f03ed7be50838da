#include "instrumenter/engine/run_log.h"

#include <cerrno>
#include <cstring>

#include "support/log_sink.h"

namespace kes {

TLogFiler::TLogFiler(LogSink* sink) : Sink(sink) {}

// A log left open at the end of a run is still closed, so its lines are not lost.
TLogFiler::~TLogFiler() { CloseLog(); }

bool TLogFiler::OpenLog(const std::string& fileName) {
    CloseLog();
    LineCount = 0;
    Failed = false;
    Error.clear();
    Name = fileName;
    LogFile = std::fopen(fileName.c_str(), "wb");
    if (!LogFile) {
        Failed = true;
        Error = std::strerror(errno);
    }
    if (Sink) Sink->Show();
    return LogFile != nullptr;
}

bool TLogFiler::WriteLogLine(const std::string& line) {
    ++LineCount;
    if (Sink) Sink->Add(line);
    if (!LogFile || Failed) {
        if (Error.empty()) Error = "the log is not open";
        Failed = true;
        return false;
    }
    // Flushed per line: a full disk shows up at the line that did not fit, not at the close.
    bool ok = std::fwrite(line.data(), 1, line.size(), LogFile) == line.size() &&
              std::fputc('\n', LogFile) != EOF && std::fflush(LogFile) == 0;
    if (!ok && !Failed) Error = std::strerror(errno);
    if (!ok) Failed = true;
    return ok;
}

bool TLogFiler::CloseLog() {
    if (!LogFile) return !Failed;
    bool ok = std::fclose(LogFile) == 0;
    LogFile = nullptr;
    if (!ok && !Failed) Error = std::strerror(errno);
    if (!ok) Failed = true;
    return ok && !Failed;
}

}  // namespace kes
