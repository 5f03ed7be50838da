#pragma once
// Reading the pieces of the result files: field splitting, numbers, run flags, the accepted
// marker texts, the file names derived from the results file, and history lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kes {

// The rest of a line, cut field by field at ";". After every separator the rest is cut to
// at most 2047 bytes; a missing separator gives an empty field and leaves the rest as it is.
class TFieldSplitter {
public:
    explicit TFieldSplitter(std::string_view line) : rest_(line) {}
    std::string_view Next();
    // Next, telling whether the field ended with a separator.
    bool Next(std::string_view& field) {
        const std::size_t p = rest_.find(';');
        if (p == std::string_view::npos) {
            if (rest_.size() > kLimit) rest_ = rest_.substr(0, kLimit);
            field = {};
            return false;
        }
        field = rest_.substr(0, p);
        rest_.remove_prefix(p + 1);
        if (rest_.size() > kLimit) rest_ = rest_.substr(0, kLimit);
        return true;
    }
    // Next as an integer: false when no separator is left; number empty when the field is
    // not an integer (ParseInt64's rules).
    bool NextInt64(std::optional<std::int64_t>& number);
    static constexpr std::size_t kLimit = 2047;
    bool HasSeparator() const { return rest_.find(';') != std::string_view::npos; }
    std::string_view Rest() const { return rest_; }
    void SetRest(std::string_view r) { rest_ = r; }

private:
    std::string_view rest_;
};

// Optional sign and decimal digits, all of the text.
std::optional<std::int64_t> ParseInt64(std::string_view s);
std::optional<std::int32_t> ParseInt32(std::string_view s);
// A decimal fraction with "." (optional sign, digits, point, digits, exponent); 0 when the
// text is none, and never a value that is not finite.
double ParseReal(std::string_view s);
// Like ParseInt64, but 0 for a text that is not an integer.
std::int64_t ParseInt64Or0(std::string_view s);

// Run header flags: "+" and "-" in any order; after each the text is cut to 20 bytes.
struct THeaderRunField {
    bool TimeStampFlag = false;  // "+"
    bool ThreadsFlag = false;    // "-"
    std::string Number;          // the text left
};
THeaderRunField SplitHeaderRunField(std::string_view field);

// Results run field: optional "+" (start point), then "-", "+", "-" each when present; after
// each the text is cut to 10 bytes.
struct TResultsRunField {
    bool StartPoint = false;
    std::string Number;
};
TResultsRunField SplitResultsRunField(std::string_view field);

// The marker texts are kept encoded; DecodeMarkerConstant gives the plain text back.
void DecodeMarkerConstant(const std::string& encoded, std::string& text);
std::string EncodeMarkerConstant(const std::string& text);  // for tests and writers
bool IsMarkerA(const std::string& text);
bool IsMarkerB(const std::string& text);
bool MarkerMeansMinMax(const std::string& markerA);
bool MarkerMeansCallLists(const std::string& markerB);

// File names from the results file name (extension txt).
std::string RunHeaderFileName(const std::string& resultsFileName);
std::string ResultsAuxFileName(const std::string& resultsFileName);
std::string NeverCalledFileName(const std::string& resultsFileName);

// One history line: unit, class, method, Calls, RT-Sum, RT-Sum *.
struct THistoryLine {
    std::string Unit, Class, Method;
    std::int64_t Calls = 0, RTSum = 0, RTSumChild = 0;
};
enum class THistoryParse { Ok, NoComma, TooFewCommas, BadNumber };
THistoryParse ParseHistoryLine(std::string_view line, THistoryLine& out);
std::string FormatHistoryLine(const std::string& unit, const std::string& cls, const std::string& method,
                              std::int64_t calls, std::int64_t rtSum, std::int64_t rtSumChild);

}  // namespace kes
