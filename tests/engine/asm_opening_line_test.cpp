// An asm statement on the line that opens a body: its END closes the asm block, not the body,
// so the exit block goes before the body's own END and the routines after it stay on top.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/instrument_fixture.h"

namespace kes::test {
namespace {

using Lines = std::vector<std::string>;

class AsmOpeningLine : public InstrumentRun {};

TEST_F(AsmOpeningLine, ExitBlockSitsAtTheBodysOwnEnd) {
    struct Case {
        const char* what;
        std::string routine;  // the first routine of the unit; a routine Q follows it
        Lines written;        // what it becomes
        int q;                // Q's number
    };
    const Case cases[] = {
        {"asm block opened on the begin line",
         "procedure P;\nbegin asm\n  nop\nend;\n  Writeln(1);\nend;\n",
         {"procedure P;", "begin", Join(5), Entry(2), "      asm", "  nop", "end;", "  Writeln(1);", Exit(2), "end;"},
         3},
        {"whole asm block on the begin line",
         "procedure P;\nbegin asm nop end;\n  Writeln(1);\nend;\n",
         {"procedure P;", "begin", Join(5), Entry(2), "      asm nop end;", "  Writeln(1);", Exit(2), "end;"},
         3},
        {"begin asm on the header line",
         "procedure P; begin asm\n  nop\nend;\n  Writeln(1);\nend;\n",
         {"procedure P; begin", Join(18), Entry(2), std::string(19, ' ') + "asm", "  nop", "end;", "  Writeln(1);", Exit(2), "end;"},
         3},
        {"nested routine",
         "procedure P;\n  procedure N;\n  begin asm\n    nop\n  end;\n  end;\nbegin\n  N;\nend;\n",
         {"procedure P;", "  procedure N;", "  begin", Join(7), Entry(2), "        asm", "    nop", "  end;", Exit(2), "  end;", "begin", Entry(3), "  N;", Exit(3), "end;"},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e.NextProcNumber = 2;
        e.ProcListStream = std::make_unique<TUTF8Stream>(Dir + "ticroster.asc", kUtf8Write);
        Put("am.pas", "unit Am;\ninterface\nuses SysUtils;\nimplementation\n" + c.routine +
                          "procedure Q;\nbegin\nend;\nend.\n");
        ASSERT_EQ(Instrument("am.pas"), 0);
        const Lines body = Body("am.pas");
        ASSERT_GE(body.size(), 4u);
        const Lines got(body.begin() + 4, body.end());
        Lines want = c.written;
        for (const std::string& l : {std::string("procedure Q;"), std::string("begin"), Entry(c.q),
                                     Exit(c.q), std::string("end;"), std::string("end.")})
            want.push_back(l);
        EXPECT_EQ(got, want);
    }
}

}  // namespace
}  // namespace kes::test
