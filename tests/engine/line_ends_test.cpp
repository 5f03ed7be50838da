// Each source keeps its own line ends through Instrument and Clean: the inserted lines take the
// file's style, and cleaning gives the original bytes back.
#include <gtest/gtest.h>

#include <set>

#include "instrument_fixture.h"

namespace kes::test {
namespace {

struct Style {
    const char* name;
    std::string end;
};
const Style kStyles[] = {{"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}};

std::string Join(const std::vector<std::string>& lines, const std::string& end, bool finalEnd) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size() || finalEnd) out += end;
    }
    return out;
}

std::string Utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The kinds of line end in the text ("\r\n", "\n", "\r"); UTF-16 text is taken unit by unit.
std::set<std::string> EndKinds(const std::string& bytes, bool utf16) {
    std::string text;
    if (utf16) {
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i + 1] == 0 ? bytes[i] : 'x';
    } else {
        text = bytes;
    }
    std::set<std::string> kinds;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') kinds.insert("\n");
        if (text[i] != '\r') continue;
        const bool crlf = i + 1 < text.size() && text[i + 1] == '\n';
        kinds.insert(crlf ? "\r\n" : "\r");
        if (crlf) ++i;
    }
    return kinds;
}

class LineEnds : public InstrumentRun {};

TEST_F(LineEnds, InstrumentAndCleanKeepEveryFilesOwnStyle) {
    const std::vector<std::string> unit = {
        "unit Ends;",  "interface",   "uses Classes;", "procedure P;", "implementation",
        "{$I part.inc}", "procedure P;", "begin",        "  Application.ProcessMessages;",
        "end;",        "initialization", "  P;",       "end."};
    const std::vector<std::string> part = {"procedure Q;", "begin", "  Q;", "end;"};
    const struct {
        const char* name;
        std::string mark;
        bool utf16;
    } encodings[] = {{"8-bit", "", false}, {"UTF-8 mark", "\xEF\xBB\xBF", false}, {"UTF-16", "", true}};
    for (std::size_t s = 0; s < 3; ++s) {
        const Style& style = kStyles[s];
        const Style& other = kStyles[(s + 1) % 3];  // the include file has a style of its own
        for (const auto& enc : encodings) {
            for (bool finalEnd : {true, false}) {
                SCOPED_TRACE(std::string(enc.name) + ", " + style.name +
                             (finalEnd ? ", with" : ", without") + " a final line end");
                const std::string text = Join(unit, style.end, finalEnd);
                const std::string unitBytes = enc.utf16 ? Utf16(text) : enc.mark + text;
                const std::string partBytes = Join(part, other.end, finalEnd);
                Put("ends.pas", unitBytes);
                Put("part.inc", partBytes);
                ASSERT_EQ(Instrument("ends.pas"), 0);
                const std::string instrumented = Read("ends.pas");
                ASSERT_NE(instrumented.find(enc.utf16 ? Utf16("{$IFDEF PROFILE}").substr(2) : "{$IFDEF PROFILE}"),
                          std::string::npos);
                ASSERT_NE(Read("part.inc").find("{$IFDEF PROFILE}"), std::string::npos);
                EXPECT_EQ(EndKinds(instrumented, enc.utf16), std::set<std::string>{style.end});
                EXPECT_EQ(EndKinds(Read("part.inc"), false), std::set<std::string>{other.end});
                ASSERT_EQ(Clean("ends.pas"), 0);
                EXPECT_EQ(Read("ends.pas"), unitBytes);
                EXPECT_EQ(Read("part.inc"), partBytes);
            }
        }
    }
}

// A file whose lines end in more than one way: every user line keeps its own end through
// Instrument and Clean, split lines and lines that get inserted text included; the lines that
// are only inserted take the file's main style.
TEST_F(LineEnds, MixedLineEndsStayWhereTheyAre) {
    struct Line {
        std::string text, end;
    };
    const std::vector<Line> lines = {
        {"unit Mixed;", "\r\n"},       {"interface", "\r\n"},
        {"uses Classes;", "\n"},         // the uses patch goes into this line
        {"implementation", "\r\n"},    {"procedure P;", "\r"},
        {"begin x := 1;", "\n"},         // split after BEGIN
        {"  x := 2;", "\r\n"},         {"  x := 3; end;", "\r"},  // split before END
        {"procedure Q;", "\r\n"},      {"begin", "\r\n"},
        {"  Application.ProcessMessages;", "\n"},  // a redirected call
        {"end;", "\r\n"},              {"initialization", "\n"},
        {"  Q;", "\r\n"},              {"end.", "\r\n"},
    };
    for (const std::string& tail : {std::string(), std::string("\r"), std::string("\n")}) {
        std::string text;
        for (const Line& l : lines) text += l.text + l.end;
        text += tail;
        SCOPED_TRACE("after end.: [" + tail + "]");
        Put("mixed.pas", text);
        ASSERT_EQ(Instrument("mixed.pas"), 0);
        const std::string instrumented = Read("mixed.pas");
        // Every line that holds only inserted text ends with CR LF, the main style.
        std::size_t from = 0, inserted = 0;
        while (from < instrumented.size()) {
            std::size_t end = instrumented.find_first_of("\r\n", from);
            if (end == std::string::npos) break;
            const std::string line = instrumented.substr(from, end - from);
            const std::size_t len = instrumented.compare(end, 2, "\r\n") == 0 ? 2 : 1;
            if (line.rfind("{$IFDEF PROFILE}", 0) == 0) {
                ++inserted;
                EXPECT_EQ(instrumented.substr(end, len), "\r\n") << line;
            }
            from = end + len;
        }
        EXPECT_GE(inserted, 8u);
        ASSERT_EQ(Clean("mixed.pas"), 0);
        EXPECT_EQ(Read("mixed.pas"), text);
    }
}

}  // namespace
}  // namespace kes::test

namespace kes::test {
namespace {

class UnchangedFiles : public InstrumentRun {};

// A file that comes out as it went in is not written again: same inode, same time, so that
// build tools and editors see no change. Here a clean unit and its include go through Clean.
TEST_F(UnchangedFiles, AreNotRewritten) {
    Put("u.pas", "unit u;\r\ninterface\r\nimplementation\r\n{$I plain.inc}\r\nend.\r\n");
    Put("plain.inc", "{ nothing to measure }\n");
    struct stat before[2] {};
    ASSERT_EQ(::stat((Dir + "u.pas").c_str(), &before[0]), 0);
    ASSERT_EQ(::stat((Dir + "plain.inc").c_str(), &before[1]), 0);
    ASSERT_EQ(Clean("u.pas"), 0);
    int i = 0;
    for (const char* name : {"u.pas", "plain.inc"}) {
        struct stat after {};
        ASSERT_EQ(::stat((Dir + name).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before[i].st_ino) << name;
        EXPECT_EQ(after.st_mtim.tv_sec, before[i].st_mtim.tv_sec) << name;
        EXPECT_EQ(after.st_mtim.tv_nsec, before[i].st_mtim.tv_nsec) << name;
        ++i;
    }
    EXPECT_FALSE(std::filesystem::exists(Dir + "u.pas_SAV"));
    EXPECT_FALSE(std::filesystem::exists(Dir + "plain.inc_SAV"));
}

}  // namespace
}  // namespace kes::test
