// The p-code disassembler on compiled lines, on cut and on random code.
#include "engine/compiler/disasm.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/stringstack.h"
#include "engine/compiler/compiler.h"
#include "engine/job/job.h"
#include "tests/unit/compile_fixture.h"

using namespace zvk;

namespace {

using DisasmTest = test::CompileAreaTest;

}  // namespace

TEST_F(DisasmTest, CommandsWithTheirOperandsByKind) {
    struct {
        const char* source;
        const char* listing;
    } cases[] = {
        // Repeated fast SET; slots, globals with subscripts, operators.
        {"S X=1,^G(X,\"a\")=X+2", "0000  SET(local) #0=1,^G(#0,\"a\")=(#0+2)\n0013  end\n"},
        // Postconditional, format items, special variables, a second command.
        {"W:X>1 !,X,$T H 1", "0000  WRITE:(#0>1) !,#0,$TEST\n0013  HANG 1\n0015  end\n"},
        // A negated operator; an argumentless command.
        {"I X'=1 Q", "0000  IF (#0'=1)\n0005  QUIT\n0007  end\n"},
        // Decimal literals.
        {"S X=.5,Y=-1.5", "0000  SET(local) #0=5E-1,#1=-15E-1\n0009  end\n"},
        // Functions by name, $SELECT pairs, the constant $EXTRACT form.
        {"S A=$S(X:1,1:2),B=$E(X,2,3)",
         "0000  SET(local) #0=$SELECT(#1:1,1:2),#2=$EXTRACT(#1,2,3)\n0018  end\n"},
        {"W $L(A,\",\")", "0000  WRITE $LENGTH(#0,\",\")\n0006  end\n"},
        // Name indirection in a target, an argumentless KILL, a deferred error.
        {"K  N X S @Y=1 . W 1", "0000  KILL\n0002  NEW #0\n0005  SET @#1=1\n0010  error 1,0\n0011  end\n"},
        // An expression error word in place of the missing operand.
        {"W 1+", "0000  WRITE (1+<3,7 @0>)\n0006  end\n"},
        // Entry references with actuals, conditions, argument indirection.
        {"D A,B^C(1,.X):X>1,@Y G ^R",
         "0000  DO A,B^C(1,.#0):(#0>1)\n0016  DO @#1\n0019  GOTO ^R\n0023  end\n"},
        {"W $$A^B(1)", "0000  WRITE $$A^B(1)\n0009  end\n"},
        // A layout not followed: the rest is shown as words.
        {"R X W 1", "0000  READ | 01A0 6000 0072 0000 01F0 4000 3121 0000\n"},
    };
    for (auto& k : cases) {
        std::vector<uint16_t> w = words(k.source);
        EXPECT_EQ(disassemble(w.data(), w.size()), k.listing) << k.source;
    }
}

TEST_F(DisasmTest, CutAndRandomCodeIsShownWithoutReadingPastTheWords) {
    // Every prefix of a line: each listed command starts inside the prefix.
    std::vector<uint16_t> w = words("S X=$S(A:1,1:$P(B,\",\",2)),^G(1)=\"text\" W:X>1 !,X_Y,?5,$C(65,66)");
    for (size_t n = 0; n <= w.size(); ++n) {
        std::string out = disassemble(w.data(), n);
        for (size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) {
            ASSERT_LT(std::stoul(out.substr(at, 4)), std::max<size_t>(n, 1)) << n;
            if (out.find('\n', at) == std::string::npos) break;
        }
    }
    // Random words: every run ends, whatever the words say.
    uint32_t seed = 99;
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint16_t> r(1 + i % 24);
        for (uint16_t& x : r) {
            seed = seed * 1103515245u + 12345u;
            x = uint16_t(seed >> 12);
        }
        std::string out = disassemble(r.data(), r.size());
        EXPECT_FALSE(out.empty());
    }
}
