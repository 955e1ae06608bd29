// corvalume-sandbox check on the module file and on broken module files,
// each of which the right check must catch.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "command.h"

namespace corvalume_test {
namespace {

Outcome sandbox_check(const std::string &arguments) { return sandbox_tool("check " + arguments); }

TEST(Check, PassesTheModule) {
#if defined(__SANITIZE_ADDRESS__)
    // This build's module carries the sanitizer runtimes among its needs.
    const Outcome r = sandbox_check("'" CORVALUME_MODULE "' --skip exports");
#else
    const Outcome r = sandbox_check("'" CORVALUME_MODULE "'");
#endif
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
}

TEST(Check, JsonAndSeedReproduceOneCheck) {
    const Outcome r = sandbox_check("'" CORVALUME_MODULE "' --only evaluate --seed 99 --json");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"seed\": 99"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"name\": \"evaluate\", \"passed\": true"), std::string::npos) << r.out;
}

TEST(Check, RejectsBadArguments) {
    const std::string module = "'" CORVALUME_MODULE "' ";
    for (const std::string &args :
         {std::string(""), module + "--only nosuchcheck", module + "--seed abc",
          module + "--seed -1", module + "--seed 18446744073709551616", module + "--timeout 0",
          module + "--timeout 2.5", module + "--only load --skip load", module + "--bogus"})
        EXPECT_EQ(sandbox_check(args).status, 2) << args;
    EXPECT_EQ(sandbox_check("/nonexistent/module.p").status, 3);
}

// A module that does not load: the load check fails, the others are
// skipped, and the status says the file could not be loaded.
TEST(Check, SkipsEverythingAfterAFailedLoad) {
    const Outcome r = sandbox_check("'" CORVALUME_FIXTURES "/broken-no_record.p' --json");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("{\"name\": \"load\", \"passed\": false, \"status\": \"FAIL\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"status\": \"SKIP\", \"text\": \"the module does not load\""),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("\"status\": \"PASS\""), std::string::npos) << r.out;
}

#if defined(_WIN32)
constexpr const char *crash_evidence = "ended by exception 0xc000001d";
#else
constexpr const char *crash_evidence = "killed by signal 4";
#endif

struct Broken {
    const char *fixture;
    const char *check;    // the check that must catch it
    const char *evidence; // in that check's line
    int status = 1;       // 3: the file cannot be loaded at all
};

class CheckCatches : public testing::TestWithParam<Broken> {};

TEST_P(CheckCatches, TheFault) {
    const Broken &b = GetParam();
    const std::string file = std::string(CORVALUME_FIXTURES "/broken-") + b.fixture + ".p";
    const Outcome r = sandbox_check("'" + file + "'");
    EXPECT_EQ(r.status, b.status) << r.out;
    // The check's own line: a status other than PASS, then its name.
    std::string verdict;
    for (std::size_t at = 0; at < r.out.size();) {
        const std::size_t end = r.out.find('\n', at);
        const std::string line = r.out.substr(at, end - at);
        const auto name_at = line.find_first_not_of(' ', line.find(' '));
        if (!line.starts_with("PASS") && name_at != std::string::npos &&
            line.compare(name_at, std::strlen(b.check) + 1, std::string(b.check) + " ") == 0)
            verdict = line;
        at = end == std::string::npos ? r.out.size() : end + 1;
    }
    ASSERT_FALSE(verdict.empty()) << r.out;
    EXPECT_NE(verdict.find(b.evidence), std::string::npos) << verdict;
    // The run goes on past a failing or crashing check.
    EXPECT_NE(r.out.find("  panel "), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CheckCatches,
    testing::Values(Broken{"no_record", "load", "no exported symbol _mod_descrip", 3},
                    Broken{"no_terminator", "servers", "no terminating entry"},
                    Broken{"crashing_activation", "services", crash_evidence},
                    Broken{"nan_evaluate", "evaluate", "became nan"},
                    Broken{"extra_symbol", "exports", "exports corvalume_debug"},
                    Broken{"library_pow", "exports", "imports the maths function pow"}),
    [](const testing::TestParamInfo<Broken> &param) { return std::string(param.param.fixture); });

} // namespace
} // namespace corvalume_test
