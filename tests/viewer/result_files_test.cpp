/*
 * Tests the text-level helpers that read result files: a semicolon field splitter, run-field flag
 * prefixes, number parsers, marker texts, names derived from the results file and history lines.
 * Each test feeds literal strings and checks the returned values without touching any file.
 */
#include <gtest/gtest.h>

#include "viewer/core/result_files.h"

namespace kes {
namespace {

TEST(FieldSplitterTest, FieldsEndWithSeparatorAndRestIsCut) {
    TFieldSplitter sp("a;bb;;rest of line");
    EXPECT_EQ(sp.Next(), "a");
    EXPECT_EQ(sp.Next(), "bb");
    // Two adjacent separators give an empty field.
    EXPECT_EQ(sp.Next(), "");
    EXPECT_EQ(sp.Rest(), "rest of line");
    // No separator left: an empty field, the rest unchanged.
    EXPECT_EQ(sp.Next(), "");
    EXPECT_EQ(sp.Rest(), "rest of line");

    const std::string longLine = "x;" + std::string(3000, 'y');
    TFieldSplitter cut(longLine);
    cut.Next();
    // Rest returns at most 2047 characters, although 3000 follow the first field.
    EXPECT_EQ(cut.Rest().size(), 2047u);
}

TEST(FieldSplitterTest, IntegerFieldsInOnePass) {
    // The fields are a plus sign, a non-digit, an empty field, one above INT64_MAX, INT64_MIN, and
    // a last field without a separator.
    TFieldSplitter sp("12;-7;+3;x1;;9223372036854775808;-9223372036854775808;5");
    std::optional<std::int64_t> v;
    const struct {
        bool ended;
        std::optional<std::int64_t> value;
    } want[] = {{true, 12}, {true, -7}, {true, 3}, {true, std::nullopt}, {true, std::nullopt},
                {true, std::nullopt}, {true, INT64_MIN}, {false, std::nullopt}};
    for (const auto& w : want) {
        // NextInt64 returns whether a separator ended the field and sets v only for a valid
        // integer. The final "5" has no separator, so it returns false with no value and "5" stays
        // in Rest.
        EXPECT_EQ(sp.NextInt64(v), w.ended);
        EXPECT_EQ(v, w.value);
    }
    EXPECT_EQ(sp.Rest(), "5");
}

TEST(RunFieldTest, HeaderFlagsInAnyOrder) {
    // The two flag characters may come in any order, and both are set whenever '+' and '-' each
    // appear before the digits.
    for (const char* f : {"+-7", "--+7", "-+7"}) {
        const THeaderRunField r = SplitHeaderRunField(f);
        EXPECT_TRUE(r.TimeStampFlag) << f;
        EXPECT_TRUE(r.ThreadsFlag) << f;
        EXPECT_EQ(r.Number, "7") << f;
    }
    const THeaderRunField plain = SplitHeaderRunField("12");
    EXPECT_FALSE(plain.TimeStampFlag || plain.ThreadsFlag);
}

TEST(RunFieldTest, ResultsStartPointOnlyFromTheFirstPlus) {
    struct {
        const char* field;
        bool start;
        const char* number;
    } cases[] = {{"+-+-3", true, "3"}, {"-+3", false, "3"}, {"+3", true, "3"}, {"3", false, "3"},
                 {"--3", false, "3"}, {"---3", false, "-3"}, {"+-+-+3", true, "+3"}};
    for (const auto& c : cases) {
        const TResultsRunField r = SplitResultsRunField(c.field);
        EXPECT_EQ(r.StartPoint, c.start) << c.field;
        EXPECT_EQ(r.Number, c.number) << c.field;
    }
}

TEST(NumberTest, IntegersAndDecimalFractions) {
    EXPECT_EQ(ParseInt64("+12"), 12);
    EXPECT_EQ(ParseInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_FALSE(ParseInt64("9223372036854775808"));
    EXPECT_FALSE(ParseInt64(""));
    EXPECT_FALSE(ParseInt64("1.0"));
    EXPECT_FALSE(ParseInt64("$10"));
    EXPECT_FALSE(ParseInt32("2147483648"));
    EXPECT_DOUBLE_EQ(ParseReal("12.50"), 12.5);
    EXPECT_DOUBLE_EQ(ParseReal("-0.25"), -0.25);
    EXPECT_DOUBLE_EQ(ParseReal("1e2"), 100);
    // ParseReal yields 0 for anything it cannot read as a finite decimal, including nan, inf, hex,
    // a comma decimal, an overflowing exponent and a lone dot.
    for (const char* bad : {"", "nan", "inf", "0x10", "1,5", "1e999", "."}) EXPECT_EQ(ParseReal(bad), 0) << bad;
}

TEST(MarkerTest, EightTextsAcceptedExactly) {
    for (const char* a : {"MINMAXON", "MINMAXOFF", "MINMAXLIVE", "MINMAXNONE"}) EXPECT_TRUE(IsMarkerA(a)) << a;
    for (const char* b : {"CALLGRAPHON", "CALLGRAPHLIVE", "CALLGRAPHOFF", "CALLGRAPHNONE"}) EXPECT_TRUE(IsMarkerB(b)) << b;
    // Matching is exact, so letter case, a trailing space and a marker of the other family are all
    // rejected.
    for (const char* bad : {"minmaxon", "MINMAXON ", "CALLGRAPHON", ""}) EXPECT_FALSE(IsMarkerA(bad)) << bad;
    EXPECT_FALSE(IsMarkerB("MINMAXON"));
    EXPECT_TRUE(MarkerMeansMinMax("MINMAXON"));
    EXPECT_FALSE(MarkerMeansMinMax("MINMAXOFF"));
    EXPECT_TRUE(MarkerMeansCallLists("CALLGRAPHON"));
    EXPECT_TRUE(MarkerMeansCallLists("CALLGRAPHLIVE"));
    EXPECT_FALSE(MarkerMeansCallLists("CALLGRAPHOFF"));
    std::string plain;
    // Encoding and decoding must round-trip any text, separators included, and the encoded form
    // must differ from the plain one.
    DecodeMarkerConstant(EncodeMarkerConstant("ANY;text"), plain);
    EXPECT_EQ(plain, "ANY;text");
    EXPECT_NE(EncodeMarkerConstant("MINMAXON"), "MINMAXON");
}

TEST(FileNameTest, DerivedFromTheResultsName) {
    // Only the extension changes: tx2 for run headers, tx3 for the aux file, nev for routines
    // never called.
    EXPECT_EQ(RunHeaderFileName("/o/demo.txt"), "/o/demo.tx2");
    EXPECT_EQ(ResultsAuxFileName("/o/demo.txt"), "/o/demo.tx3");
    EXPECT_EQ(NeverCalledFileName("/o/demo.txt"), "/o/demo.nev");
}

TEST(HistoryLineTest, FiveCommasAndTheRestIsTheLastNumber) {
    THistoryLine h;
    ASSERT_EQ(ParseHistoryLine("U,C,M,3,300,-400", h), THistoryParse::Ok);
    EXPECT_EQ(h.Unit, "U");
    EXPECT_EQ(h.Method, "M");
    EXPECT_EQ(h.Calls, 3);
    EXPECT_EQ(h.RTSum, 300);
    EXPECT_EQ(h.RTSumChild, -400);
    EXPECT_EQ(ParseHistoryLine("no commas", h), THistoryParse::NoComma);
    EXPECT_EQ(ParseHistoryLine("U,C,M,3,300", h), THistoryParse::TooFewCommas);
    // With six commas the last field reads "4,5", which is no number, so extra fields show up as
    // BadNumber rather than being ignored.
    EXPECT_EQ(ParseHistoryLine("U,C,M,3,300,4,5", h), THistoryParse::BadNumber);
    EXPECT_EQ(ParseHistoryLine("U,C,M,x,300,4", h), THistoryParse::BadNumber);
    EXPECT_EQ(FormatHistoryLine("U", "C", "M", 3, -300, 0), "U,C,M,3,-300,0");
}

}  // namespace
}  // namespace kes
