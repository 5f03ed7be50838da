#pragma once
// Where run-log lines go besides the log file: the log window in the program, a stream in tools.
#include <string>

namespace kes {

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Show() = 0;                         // the log was opened
    virtual void Add(const std::string& line) = 0;   // one run-log line
};

}  // namespace kes
