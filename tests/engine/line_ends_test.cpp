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
