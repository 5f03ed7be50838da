#pragma once
// The run log: "profile.log" in the project directory, one message per line (LF, UTF-8); every
// line also goes to the log sink (the log window in the program).
#include <cstdint>
#include <cstdio>
#include <string>

namespace kes {

class LogSink;

class TLogFiler {
public:
    explicit TLogFiler(LogSink* sink = nullptr);
    ~TLogFiler();
    TLogFiler(const TLogFiler&) = delete;
    TLogFiler& operator=(const TLogFiler&) = delete;

    // Creates the file anew and shows the sink. False when the file cannot be created; the
    // caller must then stop before touching any source. A link, a file with more than one
    // name, a pipe or a socket of that name is never written through: a new file takes its
    // place (Replaced). A device is neither written nor replaced: the open fails.
    bool OpenLog(const std::string& fileName);
    // Writes Line and LF. False when the file is not open or the write failed (full disk);
    // the line still reaches the sink.
    bool WriteLogLine(const std::string& line);
    // Closes the file; false when the last buffered lines could not be written.
    bool CloseLog();

    bool IsOpen() const { return LogFile != nullptr; }
    // Set by the first failed write since OpenLog: the walk tests it and stops cleanly
    // (restoring the file in work) instead of carrying on with a log that is lost.
    bool WriteFailed() const { return Failed; }
    const std::string& FileName() const { return Name; }
    // The system's message for the first failure (open or write); empty while none failed.
    const std::string& ErrorText() const { return Error; }
    // What OpenLog found in the file's place and replaced ("a symbolic link to X", "a file with
    // N names", "a named pipe"); empty when the file was new or the run's own to rewrite.
    const std::string& Replaced() const { return ReplacedWhat; }

    std::int32_t LineCount = 0;

private:
    LogSink* Sink;
    std::FILE* LogFile = nullptr;
    std::string Name;
    std::string Error;
    std::string ReplacedWhat;
    bool Failed = false;
};

}  // namespace kes
