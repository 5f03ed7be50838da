/*
 * Tests the TTextStream reader and writer against files written byte for byte into a temporary
 * directory. A file is read line by line, then a writer copied from the reader's encoding fields
 * (mark, UTF-16 flag, trim, line-end style) writes the lines back, and the result is compared with
 * the original bytes. Further tests cover head readers that see only a file's first bytes, the end
 * kept for each line, mark detection, odd UTF-16 tails and Eof. Save reaches the disk through a
 * replaceable SaveOps, so each of its steps can be made to fail. After a failed save the target
 * must still hold its old bytes and no temporary name may remain.
 */
#include <gtest/gtest.h>

#include "common/test_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/safe_save.h"
#include "support/text_stream.h"

namespace kes {
namespace {

using testfiles::Exists;
using testfiles::GetFile;
using testfiles::PutFile;

// Calls ReadLn until Eof. An empty file still yields one empty line, because Eof turns true only
// after a read. The guard ends the loop after 100000 lines, so a reader that never reaches Eof
// fails the comparison instead of hanging.
std::vector<std::string> ReadAll(TTextStream& r) {
    std::vector<std::string> lines;
    std::string s;
    for (int guard = 0; !r.Eof() && guard < 100000; ++guard) {
        r.ReadLn(s);
        lines.push_back(s);
    }
    return lines;
}

// What the source line writer does: a writer given the reader's encoding fields.
std::unique_ptr<TTextStream> WriterLike(const TTextStream& r, const std::string& name) {
    // TrimBytes tells the writer how many bytes of the last line end to drop. This lets a file
    // without a final line end come back without one.
    auto w = std::make_unique<TTextStream>(name, kTextCreate);
    w->BOMBytes = r.BOMBytes;
    w->HasBOM = r.HasBOM;
    w->IsUTF16 = r.IsUTF16;
    w->TrimBytes = r.TrimBytes;
    w->LineEnd = r.LineEnd;
    return w;
}

// Widens each byte to a little-endian UTF-16 unit by adding a zero byte, so "a\n" becomes 61 00 0A
// 00; this is right only for ASCII input.
std::string U16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

class TextStreamTest : public testfiles::TempDirTest {
protected:
    TextStreamTest() : TempDirTest("kes_text") {}
};

// trim is the TrimBytes the reader must report. rewritten differs from bytes only where mixed line
// ends are written back in one style.
struct RoundTrip {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    std::int32_t trim;
    std::string rewritten;  // what reading and writing every line gives
};

const std::string kU8Bom = "\xEF\xBB\xBF";
const std::string kU16Bom = "\xFF\xFE";
const std::string kU16CrLf = U16("\r\n");

std::vector<RoundTrip> RoundTrips() {
    const std::string longLine(20000, 'x');
    std::string withZero("a\0b", 3);
    std::string umlauts;
    for (int i = 0; i < 9000; ++i) umlauts += "\xC3\xA4";
    // Trim is the size of one line end in the detected style when the file lacks a final one.
    // "line1\r\nlast" gives CR LF and trim 2: the writer produces "line1\r\nlast\r\n" and drops 2
    // bytes. For UTF-16 CR LF the trim is 4. An empty file reads as one empty line and trims the
    // "\r\n" that WriteLn("") adds. In "a\rb\n" CR and LF tie at one line each, and the first one
    // met wins.
    return {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}, 0, "a\r\nb\r\n"},
        {"LF", "a\nb\n", {"a", "b"}, 0, "a\nb\n"},
        {"lone CR", "a\rb", {"a", "b"}, 1, "a\rb"},
        {"LF after a CR-ended line is no extra line", "a\r\n\n", {"a", ""}, 0, "a\r\n\r\n"},
        {"no final line end", "line1\r\nlast", {"line1", "last"}, 2, "line1\r\nlast"},
        {"a line end a few bytes before the end is no final one", "xx\r\nab", {"xx", "ab"}, 2,
         "xx\r\nab"},
        {"DOS end-of-file byte after the last line end", "end.\r\n\x1A", {"end.", "\x1A"}, 2,
         "end.\r\n\x1A"},
        {"empty file", "", {""}, 2, ""},
        {"short file keeps its line end", "a\n", {"a"}, 0, "a\n"},
        {"only a line end", "\r\n", {""}, 0, "\r\n"},
        {"only an LF", "\n", {""}, 0, "\n"},
        {"only a CR", "\r", {""}, 0, "\r"},
        {"empty lines in CR text", "a\r\rb\r", {"a", "", "b"}, 0, "a\r\rb\r"},
        // Mixed line ends: every line comes back, ended in the style most of them have.
        {"mixed: most are LF", "a\r\nb\nc\n", {"a", "b", "c"}, 0, "a\nb\nc\n"},
        {"mixed: most are CR LF", "a\nb\r\nc\r\n", {"a", "b", "c"}, 0, "a\r\nb\r\nc\r\n"},
        {"mixed: a tie goes to the first", "a\rb\n", {"a", "b"}, 0, "a\rb\r"},
        {"mixed: CR lines before and after an LF", "a\rb\rc\nd\re", {"a", "b", "c", "d", "e"}, 1,
         "a\rb\rc\rd\re"},
        {"short file without line end", "ab", {"ab"}, 2, "ab"},
        {"8-bit bytes untouched", "caf\xE9\r\n\xFF\xFE\r\n", {"caf\xE9", "\xFF\xFE"}, 0,
         "caf\xE9\r\n\xFF\xFE\r\n"},
        {"zero byte kept in the line", withZero + "\r\nlast", {withZero, "last"}, 2,
         withZero + "\r\nlast"},
        {"long 8-bit line whole", longLine + "\r\n", {longLine}, 0, longLine + "\r\n"},
        {"UTF-8 mark", kU8Bom + "a\r\nb\r\n", {"a", "b"}, 0, kU8Bom + "a\r\nb\r\n"},
        {"UTF-8 mark only", kU8Bom, {""}, 2, kU8Bom},
        {"UTF-8 invalid bytes pass through", kU8Bom + "\xC3(\xFF\xE2\x82\r\n",
         {"\xC3(\xFF\xE2\x82"}, 0, kU8Bom + "\xC3(\xFF\xE2\x82\r\n"},
        {"UTF-8 long line whole", kU8Bom + longLine, {longLine}, 2, kU8Bom + longLine},
        {"UTF-8 line of 9000 two-byte characters whole", kU8Bom + umlauts + "\r\n", {umlauts}, 0,
         kU8Bom + umlauts + "\r\n"},
        {"UTF-16 line of 10000 units whole", kU16Bom + U16(longLine.substr(0, 10000)) + kU16CrLf,
         {longLine.substr(0, 10000)}, 0, kU16Bom + U16(longLine.substr(0, 10000)) + kU16CrLf},
        {"UTF-16 CR LF", kU16Bom + U16("a\r\nb\r\n"), {"a", "b"}, 0, kU16Bom + U16("a\r\nb\r\n")},
        {"UTF-16 LF", kU16Bom + U16("a\nb\n"), {"a", "b"}, 0, kU16Bom + U16("a\nb\n")},
        {"UTF-16 lone CR", kU16Bom + U16("a\rb\r"), {"a", "b"}, 0, kU16Bom + U16("a\rb\r")},
        {"UTF-16 LF without a final line end", kU16Bom + U16("a\nb"), {"a", "b"}, 2,
         kU16Bom + U16("a\nb")},
        {"UTF-16 mixed: most are LF", kU16Bom + U16("a\r\nb\nc\n"), {"a", "b", "c"}, 0,
         kU16Bom + U16("a\nb\nc\n")},
        {"UTF-16 no final line end", kU16Bom + U16("one\r\nlast"), {"one", "last"}, 4,
         kU16Bom + U16("one\r\nlast")},
        {"UTF-16 mark only", kU16Bom, {""}, 4, kU16Bom},
        // 0A or 0D as one half of a character is not a line end.
        {"UTF-16 last units hold 0A/0D bytes", kU16Bom + U16("x\r\n") + "\x0A\x01\x0D\x0A",
         {"x", "\xC4\x8A\xE0\xA8\x8D"}, 4, kU16Bom + U16("x\r\n") + "\x0A\x01\x0D\x0A"},
        {"UTF-16 non-ASCII to UTF-8", kU16Bom + std::string("\xE4\x00\xAC\x20\r\x00\n\x00", 8),
         {"\xC3\xA4\xE2\x82\xAC"}, 0, kU16Bom + std::string("\xE4\x00\xAC\x20\r\x00\n\x00", 8)},
        {"UTF-16 surrogate pair", kU16Bom + std::string("\x3D\xD8\x00\xDE", 4), {"\xF0\x9F\x98\x80"},
         4, kU16Bom + std::string("\x3D\xD8\x00\xDE", 4)},
        {"UTF-16 unpaired surrogates kept", kU16Bom + std::string("\x00\xDC\x3D\xD8", 4) + kU16CrLf,
         {"\xED\xB0\x80\xED\xA0\xBD"}, 0, kU16Bom + std::string("\x00\xDC\x3D\xD8", 4) + kU16CrLf},
        {"UTF-16 zero unit kept", kU16Bom + std::string("a\0\0\0b\0", 6) + kU16CrLf,
         {std::string("a\0b", 3)}, 0, kU16Bom + std::string("a\0\0\0b\0", 6) + kU16CrLf},
    };
}

// Reading and writing back must agree for every case: the lines, the trim and the rewritten bytes,
// and no case may leave a stray UTF-16 byte.
TEST_F(TextStreamTest, ReadsEveryEncodingAndLineEndAndWritesItBackAsSpecified) {
    int n = 0;
    for (const RoundTrip& c : RoundTrips()) {
        SCOPED_TRACE(c.what);
        std::string name = dir + "f" + std::to_string(n++) + ".pas";
        PutFile(name, c.bytes);
        TTextStream r(name, kTextRead);
        EXPECT_EQ(r.Status, kTextOk);
        EXPECT_FALSE(r.OddByteTail);
        EXPECT_EQ(r.TrimBytes, c.trim);
        EXPECT_EQ(ReadAll(r), c.lines);
        // The writer takes the reader's file name, so Save replaces the file just read, and the
        // comparison reads the saved result.
        auto w = WriterLike(r, name);
        for (const std::string& line : c.lines) w->WriteLn(line);
        ASSERT_EQ(w->Save(), kTextOk) << w->ErrorText;
        EXPECT_EQ(GetFile(name), c.rewritten);
    }
}

// Every line-end style in every encoding, with and without a final line end: the style is
// detected, and writing the lines back gives the file's bytes.
TEST_F(TextStreamTest, EveryLineEndStyleComesBackByteForByte) {
    // Each style pairs the enum the reader must detect with the bytes written between lines.
    const struct {
        const char* name;
        TLineEnd style;
        std::string end;
    } styles[] = {{"CR LF", TLineEnd::CRLF, "\r\n"}, {"LF", TLineEnd::LF, "\n"}, {"CR", TLineEnd::CR, "\r"}};
    const struct {
        const char* name;
        std::string mark;
        bool utf16;
    } encodings[] = {{"8-bit", "", false}, {"UTF-8 mark", kU8Bom, false}, {"UTF-16", kU16Bom, true}};
    // Empty lines between ends make each style show up as repeated ends, for example "\r\n\r\n" in
    // CR LF text.
    const std::vector<std::string> lines = {"unit a;", "", "  s := 'x';", "", "end."};
    int n = 0;
    for (const auto& st : styles) {
        for (const auto& enc : encodings) {
            for (bool finalEnd : {true, false}) {
                std::string text;
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    text += lines[i];
                    // Only the last line may lack its end. The loops give 3 styles times 3
                    // encodings times 2 = 18 files.
                    if (i + 1 < lines.size() || finalEnd) text += st.end;
                }
                const std::string bytes = enc.mark + (enc.utf16 ? U16(text) : text);
                SCOPED_TRACE(std::string(enc.name) + ", " + st.name +
                             (finalEnd ? ", with" : ", without") + " a final line end");
                const std::string name = dir + "s" + std::to_string(n++) + ".pas";
                PutFile(name, bytes);
                TTextStream r(name, kTextRead);
                EXPECT_EQ(r.LineEnd, st.style);
                // One line end in the file's encoding: CR LF is 2 bytes in 8-bit text and 4 in
                // UTF-16. The trim must equal this exactly when the final end is missing.
                const std::int32_t endSize = static_cast<std::int32_t>(st.end.size()) * (enc.utf16 ? 2 : 1);
                EXPECT_EQ(r.TrimBytes, finalEnd ? 0 : endSize);
                EXPECT_EQ(ReadAll(r), lines);
                auto w = WriterLike(r, name);
                for (const std::string& line : lines) w->WriteLn(line);
                ASSERT_EQ(w->Save(), kTextOk) << w->ErrorText;
                EXPECT_EQ(GetFile(name), bytes);
            }
        }
    }
}

// Mixed line ends: the reader keeps each line's own end, and a writer that ends every line
// with it gives the file's bytes back; a last line without an end counts as the main style,
// so that the trim drops exactly what the last WriteLn added.
TEST_F(TextStreamTest, EachLineKeepsItsOwnEndThroughReadAndWrite) {
    // A UTF-16 file with CR LF, LF and CR lines, which tests the per-line ends in two-byte units.
    const std::string u16Mixed = kU16Bom + U16("a\r\nb\nc\rd\r\n");
    const struct {
        const char* what;
        std::string bytes;
        std::vector<TLineEnd> ends;
    } cases[] = {
        {"one LF line in CR LF text", "a\r\nb\nc\r\nd\r\n",
         {TLineEnd::CRLF, TLineEnd::LF, TLineEnd::CRLF, TLineEnd::CRLF}},
        {"a lone CR in LF text", "a\nb\rc\nd\n", {TLineEnd::LF, TLineEnd::CR, TLineEnd::LF, TLineEnd::LF}},
        {"CR and LF apart are two ends", "a\n\rb\n", {TLineEnd::LF, TLineEnd::CR, TLineEnd::LF}},
        {"last line without an end after an LF line", "a\r\nb\r\nc\nlast",
         {TLineEnd::CRLF, TLineEnd::CRLF, TLineEnd::LF, TLineEnd::CRLF}},
        {"UTF-16, every kind", u16Mixed, {TLineEnd::CRLF, TLineEnd::LF, TLineEnd::CR, TLineEnd::CRLF}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = dir + "m" + std::to_string(n++) + ".pas";
        PutFile(name, c.bytes);
        TTextStream r(name, kTextRead);
        const auto lines = ReadAll(r);
        // LinesRead counts the lines delivered so far, one entry in the end list for each.
        ASSERT_EQ(r.LinesRead(), c.ends.size());
        for (std::size_t k = 0; k < c.ends.size(); ++k) EXPECT_EQ(r.EndOfLine(k), c.ends[k]) << k;
        // A line not yet read reports the file's main style rather than failing.
        EXPECT_EQ(r.EndOfLine(c.ends.size()), r.LineEnd);  // not read: the main style
        auto w = WriterLike(r, name);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            // Setting NextLineEnd before every WriteLn gives each line the end it had when read.
            // For "c\nlast" the last line is reported as CR LF, the main style. The copied trim of
            // 2 then removes exactly the CR LF that the last WriteLn added, and the bytes match.
            w->HasNextLineEnd = true;
            w->NextLineEnd = r.EndOfLine(k);
            w->WriteLn(lines[k]);
        }
        // SavedBytes gives the bytes a Save would write, so no Save call is needed here.
        EXPECT_EQ(w->SavedBytes(), c.bytes);
        // Rewound, the lines are counted again from the first.
        r.Rewind();
        std::string s;
        r.ReadLn(s);
        EXPECT_EQ(r.LinesRead(), 1u);
        EXPECT_EQ(r.EndOfLine(0), c.ends[0]);
    }
    // An end given to WriteLn wins over both; without one the writer's own style is used.
    TTextStream w(dir + "x.pas", kTextCreate);
    w.LineEnd = TLineEnd::LF;
    w.WriteLn("a");
    w.HasNextLineEnd = true;
    w.NextLineEnd = TLineEnd::CR;
    w.WriteLn("b");
    // The end passed to WriteLn is used here, even though HasNextLineEnd was set for the previous
    // line.
    w.WriteLn("c", TLineEnd::CRLF);
    EXPECT_EQ(w.SavedBytes(), "a\nb\rc\r\n");
}

// Only a complete mark counts: three bytes for UTF-8, two for UTF-16 little-endian. BOMBytes keeps
// the mark so that a writer can repeat it.
TEST_F(TextStreamTest, MarksAreDetectedAndKept) {
    struct Case {
        std::string bytes;
        bool hasBom, isUtf16;
        std::string bom;
    };
    const std::vector<Case> cases = {
        {"plain\r\n", false, false, ""},
        {kU8Bom + "x\r\n", true, false, kU8Bom},
        {kU16Bom + U16("x\r\n"), true, true, kU16Bom},
        {"\xEF\xBBx\r\n", false, false, ""},  // two bytes of a mark are text
    };
    for (const Case& c : cases) {
        PutFile(dir + "m.pas", c.bytes);
        TTextStream r(dir + "m.pas", kTextRead);
        EXPECT_EQ(r.HasBOM, c.hasBom) << c.bytes;
        EXPECT_EQ(r.IsUTF16, c.isUtf16) << c.bytes;
        EXPECT_EQ(r.BOMBytes, c.bom) << c.bytes;
        EXPECT_EQ(r.Status, kTextOk);
    }
}

// A big-endian mark is recognized as UTF-16 with a mark, but the status reports it as unsupported
// instead of kTextOk.
TEST_F(TextStreamTest, Utf16BigEndianIsFlaggedWith1006) {
    PutFile(dir + "be.pas", "\xFE\xFF" + std::string("\0a\0\r\0\n", 6));
    TTextStream r(dir + "be.pas", kTextRead);
    EXPECT_EQ(r.Status, kTextUTF16BE);
    EXPECT_TRUE(r.IsUTF16);
    EXPECT_TRUE(r.HasBOM);
    EXPECT_EQ(r.BOMBytes, "\xFE\xFF");
}

// Two tails of odd length: a lone byte, and a full CR unit followed by a lone byte. The reader
// must flag the tail at open, reach Eof within three reads, and leave kTextPartialUnit as the
// status of its last read.
TEST_F(TextStreamTest, Utf16WithOddLastByteReachesEofAndSaysSo) {
    for (const std::string& tail : {std::string("b"), std::string("\r\0b", 3)}) {
        PutFile(dir + "odd.pas", kU16Bom + U16("a\r\n") + tail);
        TTextStream r(dir + "odd.pas", kTextRead);
        EXPECT_TRUE(r.OddByteTail);
        std::string s;
        std::int32_t last = 0;
        int reads = 0;
        while (!r.Eof() && reads < 10) {
            r.ReadLn(s);
            last = r.Status;
            ++reads;
        }
        EXPECT_TRUE(r.Eof());
        EXPECT_LE(reads, 3);
        EXPECT_EQ(last, kTextPartialUnit);
    }
    // An even byte count after the mark is whole units and is not flagged.
    PutFile(dir + "even.pas", kU16Bom + U16("ab"));
    EXPECT_FALSE(TTextStream(dir + "even.pas", kTextRead).OddByteTail);
}

// Exhausted means no bytes are left; Eof turns true only once a line has been delivered. An empty
// file therefore is Exhausted but not Eof until one ReadLn has given it an empty line.
TEST_F(TextStreamTest, EofAndRewind) {
    PutFile(dir + "e.pas", "");
    TTextStream empty(dir + "e.pas", kTextRead);
    EXPECT_FALSE(empty.Eof());
    EXPECT_TRUE(empty.Exhausted());
    std::string s = "junk";
    empty.ReadLn(s);
    EXPECT_EQ(s, "");
    EXPECT_TRUE(empty.Eof());

    PutFile(dir + "r.pas", kU8Bom + "first\r\nsecond\r\n");
    TTextStream r(dir + "r.pas", kTextRead);
    EXPECT_FALSE(r.Exhausted());
    ReadAll(r);
    EXPECT_TRUE(r.Exhausted());
    EXPECT_TRUE(r.Eof());
    // After Rewind the UTF-8 mark is skipped again: the first line reads "first" without the mark
    // bytes.
    r.Rewind();
    EXPECT_FALSE(r.Eof());
    r.ReadLn(s);
    EXPECT_EQ(s, "first");
}

// A head reader serves the walker's look at a file's first lines: where it says they are
// whole they must be those of the whole file, whatever byte the head ends at (a CR whose LF
// lies beyond it, half a UTF-16 unit, inside the mark).
TEST_F(TextStreamTest, AHeadReaderGivesTheFirstLinesOfTheWholeFileWhereItSaysSo) {
    // The texts cover CR LF, lone CR, LF with an empty line, only line ends, a UTF-8 mark, UTF-16
    // with mixed ends, a single line and an empty file.
    const std::vector<std::string> texts = {
        "unit a;\r\ninterface\r\nend.\r\n", "ab\r\ncd\r\nef",  "ab\rcd\ref\r", "ab\ncd\n\nx",
        "\r\n\r\n\r\n",                     kU8Bom + "x\r\ny\r\nz", kU16Bom + U16("ab\r\ncd\rx\ny"),
        "one line only",                      ""};
    for (const std::string& text : texts) {
        PutFile(dir + "h.pas", text);
        TTextStream whole(dir + "h.pas", kTextRead);
        const std::vector<std::string> want = ReadAll(whole);
        // Every head size from one byte up to two past the file's end, so heads that cut a CR LF,
        // a UTF-16 unit or the mark are all tried.
        for (std::size_t limit = 1; limit <= text.size() + 2; ++limit) {
            SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(text) << " head " << limit);
            TTextStream head(dir + "h.pas", limit);
            // FileSize is the size of the whole file; TextSize is capped at the head's limit.
            EXPECT_EQ(head.FileSize, static_cast<std::int64_t>(text.size()));
            EXPECT_EQ(head.TextSize, static_cast<std::int64_t>(std::min(limit, text.size())));
            std::string line;
            for (std::size_t k = 0; k < 3 && !head.Eof(); ++k) {
                head.ReadLn(line);
                // A line read within four bytes of the cut, in a head that is not the whole file,
                // may be incomplete, so the check stops. Any line before that point must match the
                // whole file's line at the same index.
                if (head.ReadPos + 4 > head.TextSize && head.TextSize != head.FileSize) break;
                ASSERT_LT(k, want.size());
                EXPECT_EQ(line, want[k]) << "line " << k;
            }
        }
    }
}

// A missing file opens as a failure that is already at Eof, so a read loop ends at once. ErrorText
// names the file.
TEST_F(TextStreamTest, MissingFileIsAnOpenFailureAtItsEnd) {
    TTextStream r(dir + "none.pas", kTextRead);
    EXPECT_EQ(r.Status, kTextOpenFailed);
    EXPECT_TRUE(r.Eof());
    EXPECT_NE(r.ErrorText.find("none.pas"), std::string::npos);
}

// WriteLn only buffers. A writer destroyed without Save leaves an existing file as it was and
// creates no new one.
TEST_F(TextStreamTest, WriterTouchesTheDiskOnlyInSave) {
    PutFile(dir + "w.pas", "old\r\n");
    {
        TTextStream w(dir + "w.pas", kTextCreate);
        w.WriteLn("new");
    }
    EXPECT_EQ(GetFile(dir + "w.pas"), "old\r\n");
    {
        TTextStream w(dir + "fresh.pas", kTextCreate);
        w.WriteLn("x");
    }
    EXPECT_FALSE(Exists(dir + "fresh.pas"));
}

// The trim removes only a line end at the very end of the output. A final Write("bc") leaves
// "a\r\nbc" whole, while two WriteLn calls in CR style give "a\r\r", trimmed to "a\r". A writer
// that writes nothing still outputs its mark.
TEST_F(TextStreamTest, TrimDropsOnlyATrailingLineEnd) {
    struct Case {
        bool utf16;
        std::string bom;
        std::vector<std::pair<bool, std::string>> writes;  // true: WriteLn
        std::string expect;
        TLineEnd style = TLineEnd::CRLF;
    };
    const std::vector<Case> cases = {
        {false, "", {{true, "a"}, {false, "bc"}}, "a\r\nbc"},
        {false, "", {}, ""},
        {false, kU8Bom, {}, kU8Bom},        // the mark survives a writer given no text
        {true, kU16Bom, {}, kU16Bom},
        {false, "", {{true, ""}}, ""},
        {true, kU16Bom, {{true, "a"}, {false, "b"}}, kU16Bom + U16("a\r\nb")},
        {false, "", {{true, "a"}, {true, "b"}}, "a\nb", TLineEnd::LF},
        {false, "", {{true, "a"}, {true, ""}}, "a\r", TLineEnd::CR},
        {true, kU16Bom, {{true, "a"}, {true, "b"}}, kU16Bom + U16("a\nb"), TLineEnd::LF},
        {false, "", {{true, "a"}, {false, "b"}}, "a\nb", TLineEnd::LF},
    };
    for (const Case& c : cases) {
        TTextStream w(dir + "t.pas", kTextCreate);
        w.IsUTF16 = c.utf16;
        w.HasBOM = !c.bom.empty();
        w.BOMBytes = c.bom;
        w.LineEnd = c.style;
        // LineEndBytes gives the style's end as encoded, so LF in UTF-16 is 2 bytes and the trim
        // drops the whole unit.
        w.TrimBytes = static_cast<std::int32_t>(w.LineEndBytes().size());
        // true entries call WriteLn, which adds a line end; false entries call Write, which adds
        // none.
        for (auto& [line, text] : c.writes) line ? w.WriteLn(text) : w.Write(text);
        EXPECT_EQ(w.SavedBytes(), c.expect);
    }
}

// A UTF-16 writer needs UTF-8 input to convert. "\xFF" is not valid UTF-8, so Save fails as
// unencodable and the file on disk stays as it was.
TEST_F(TextStreamTest, Utf16WriterRefusesTextThatIsNotUtf8) {
    PutFile(dir + "u.pas", "keep");
    TTextStream w(dir + "u.pas", kTextCreate);
    w.IsUTF16 = w.HasBOM = true;
    w.BOMBytes = kU16Bom;
    w.WriteLn("ok");
    w.WriteLn("\xFF");
    EXPECT_EQ(w.Save(), kTextUnencodable);
    EXPECT_EQ(GetFile(dir + "u.pas"), "keep");
}

// Given a path, Save takes the permission bits from that file, here 0640. Without one it keeps
// those of the target it replaces, here 0604. The 07777 mask also checks that no setuid, setgid or
// sticky bit is added.
TEST_F(TextStreamTest, SaveKeepsPermissionBits) {
    PutFile(dir + "src.pas_SAV", "x\r\n");
    ::chmod((dir + "src.pas_SAV").c_str(), 0640);
    TTextStream w(dir + "src.pas", kTextCreate);
    w.WriteLn("x");
    ASSERT_EQ(w.Save(dir + "src.pas_SAV"), kTextOk);
    struct stat st {};
    ASSERT_EQ(::stat((dir + "src.pas").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ::chmod((dir + "src.pas").c_str(), 0604);
    TTextStream again(dir + "src.pas", kTextCreate);
    again.WriteLn("y");
    ASSERT_EQ(again.Save(), kTextOk);
    ASSERT_EQ(::stat((dir + "src.pas").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// Only root can set another owner. The uid and gid must come from the file named in Save.
TEST_F(TextStreamTest, SaveAsRootKeepsTheOwnerOfTheFileItReplaces) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give files away";
    PutFile(dir + "o.pas_SAV", "x\r\n");
    ASSERT_EQ(::chown((dir + "o.pas_SAV").c_str(), 1234, 2345), 0);
    TTextStream w(dir + "o.pas", kTextCreate);
    w.WriteLn("x");
    ASSERT_EQ(w.Save(dir + "o.pas_SAV"), kTextOk);
    struct stat st {};
    ASSERT_EQ(::stat((dir + "o.pas").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 2345u);
}

// SaveTempName(path, n) builds the temporary name for attempt n. A file already holding attempt
// 0's name must survive, and the save must leave no attempt-1 file behind either.
TEST_F(TextStreamTest, SaveNeverReplacesAFileOnATemporaryName) {
    PutFile(dir + "c.pas", "old\r\n");
    const std::string clash = SaveTempName(dir + "c.pas", 0);
    EXPECT_EQ(clash, dir + ".c.pas.kes~0");
    PutFile(clash, "precious");
    TTextStream w(dir + "c.pas", kTextCreate);
    w.WriteLn("new");
    ASSERT_EQ(w.Save(), kTextOk);
    EXPECT_EQ(GetFile(dir + "c.pas"), "new\r\n");
    EXPECT_EQ(GetFile(clash), "precious");
    EXPECT_FALSE(Exists(SaveTempName(dir + "c.pas", 1)));
}

// Fails one step of a save the way a full disk or a broken device would.
class FaultyOps : public SaveOps {
public:
    // Each step fails one call of the save. kShortThenFull writes a single byte and then reports a
    // full disk, so a save that loops over short writes still ends in failure.
    enum Step { kOpen, kWrite, kShortThenFull, kFsync, kClose, kRename };
    explicit FaultyOps(Step s) : step(s) {}
    int Open(const char* p, int f, mode_t m) override {
        if (step == kOpen) return errno = EACCES, -1;
        return SaveOps::Open(p, f, m);
    }
    ssize_t Write(int fd, const void* d, std::size_t n) override {
        if (step == kWrite) return errno = ENOSPC, -1;
        if (step == kShortThenFull) {
            if (written > 0) return errno = ENOSPC, -1;
            written = 1;
            return SaveOps::Write(fd, d, 1);
        }
        return SaveOps::Write(fd, d, n);
    }
    int Fsync(int fd) override { return step == kFsync ? (errno = EIO, -1) : SaveOps::Fsync(fd); }
    // The descriptor is really closed before the error is reported, so a forced close failure
    // leaks no descriptor.
    int Close(int fd) override {
        int rc = SaveOps::Close(fd);
        return step == kClose ? (errno = EIO, -1) : rc;
    }
    int Rename(const char* a, const char* b) override {
        return step == kRename ? (errno = EXDEV, -1) : SaveOps::Rename(a, b);
    }
    Step step;
    int written = 0;
};

// Each forced failure must map to its own save status and set ErrorText. The target keeps its old
// bytes, and the first temporary name does not exist afterwards.
TEST_F(TextStreamTest, AnyFailedSaveStepLeavesTheTargetAsItWasAndNoTemporaryFile) {
    const struct {
        FaultyOps::Step step;
        std::int32_t rc;
    } cases[] = {
        {FaultyOps::kOpen, kSaveCreateFailed},  {FaultyOps::kWrite, kSaveWriteFailed},
        {FaultyOps::kShortThenFull, kSaveWriteFailed}, {FaultyOps::kFsync, kSaveWriteFailed},
        {FaultyOps::kClose, kSaveWriteFailed},  {FaultyOps::kRename, kSaveRenameFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        PutFile(dir + "d.pas", "original\r\n");
        FaultyOps ops(c.step);
        // SetSaveOps returns the operations it replaces. They are put back right after Save,
        // before any check, so a failing expectation cannot leave FaultyOps installed.
        SaveOps* old = SetSaveOps(&ops);
        TTextStream w(dir + "d.pas", kTextCreate);
        w.WriteLn("replacement text");
        std::int32_t rc = w.Save();
        SetSaveOps(old);
        EXPECT_EQ(rc, c.rc);
        EXPECT_FALSE(w.ErrorText.empty());
        EXPECT_EQ(GetFile(dir + "d.pas"), "original\r\n");
        EXPECT_FALSE(Exists(SaveTempName(dir + "d.pas", 0)));
    }
}

TEST_F(TextStreamTest, SaveIntoAReadOnlyDirectoryFailsAndChangesNothing) {
    const std::string ro = dir + "ro/";
    ASSERT_EQ(::mkdir(ro.c_str(), 0755), 0);
    PutFile(ro + "s.pas", "original\r\n");
    ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
    // Root ignores the mode bits; an immutable directory stops root as well.
    int fd = -1, flags = 0;
    // Root skips the mode check, so for root the directory is also made immutable. The test is
    // skipped where the flag cannot be read or set.
    if (::geteuid() == 0) {
        fd = ::open(ro.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) GTEST_SKIP();
        int immutable = flags | FS_IMMUTABLE_FL;
        if (::ioctl(fd, FS_IOC_SETFLAGS, &immutable) != 0) {
            ::close(fd);
            GTEST_SKIP() << "cannot make a directory read-only for root here";
        }
    }
    TTextStream w(ro + "s.pas", kTextCreate);
    w.WriteLn("new");
    std::int32_t rc = w.Save();
    // The flags and the mode are put back before the checks, so the fixture can still clean up the
    // directory.
    if (fd >= 0) {
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
    }
    ::chmod(ro.c_str(), 0755);
    // No temporary file can be created in the directory, so the failure is reported at create and
    // the old file is untouched.
    EXPECT_EQ(rc, kSaveCreateFailed);
    EXPECT_EQ(GetFile(ro + "s.pas"), "original\r\n");
}

}  // namespace
}  // namespace kes
