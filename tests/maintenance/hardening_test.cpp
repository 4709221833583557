// Both programs are built hardened, as a distribution builds them: Debian's
// hardening-check finds position independence, the stack protector,
// fortified calls, full RELRO and bind-now in each.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

TEST(Hardening, BothProgramsPassHardeningCheck) {
#ifdef CINDERLATTICE_SANITIZED
  GTEST_SKIP() << "a sanitizer build checks memory its own way, without fortify";
#endif
#ifndef NDEBUG
  GTEST_SKIP() << "fortify needs the optimizer, which a Debug build goes without";
#endif
  REQUIRE_TOOL("hardening-check");
  REQUIRE_TOOL("objdump");
  for (const std::string& program : {MaintPath(), CompanionPath()}) {
    SCOPED_TRACE(program);
    // Control-flow protection is marked on a program only where every object
    // linked into it has the mark, and Debian 12's C start files
    // (Scrt1.o, crti.o) have none: the markers in the program's own code
    // are looked at below instead.
    const RunResult checked = RunIn(".", {"hardening-check", "--nocfprotection", program});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
#if defined(__x86_64__) || defined(__i386__)
    // -fcf-protection: an indirect branch may land on main only at its marker.
    const RunResult main = RunIn(".", {"objdump", "-d", "--no-show-raw-insn", "--disassemble=main", program});
    ASSERT_EQ(main.status, 0) << main.err;
    const size_t body = main.out.find("<main>:\n");
    ASSERT_NE(body, std::string::npos) << main.out;
    const size_t first = main.out.find('\n', body + 8);
    EXPECT_NE(main.out.substr(body, first - body).find("endbr"), std::string::npos) << main.out.substr(body, 200);
#endif
  }
}

}  // namespace
