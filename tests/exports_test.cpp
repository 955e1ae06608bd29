// What the built module file exports, imports and needs, read from the
// file itself.
#include <set>
#include <string>

#include "fixture.h"
#include "sandbox/binary.h"

namespace corvalume_test {
namespace {

const sandbox::Linkage &linkage() {
    static const sandbox::Linkage l = sandbox::read_linkage(CORVALUME_MODULE);
    return l;
}

TEST(ModuleFile, ExportsTheRecordAlone) {
    EXPECT_EQ(linkage().exports, std::set<std::string>{"_mod_descrip"});
}

TEST(ModuleFile, NeedsOnlyTheCRuntime) {
    std::set<std::string> libraries = linkage().libraries;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer build carries its runtimes; the shipped builds do not.
    std::erase_if(libraries, [](const std::string &l) {
        return l.starts_with("libasan") || l.starts_with("libubsan") || l.starts_with("libtsan") ||
               l.starts_with("libstdc++") || l.starts_with("libgcc_s");
    });
#endif
#if defined(_WIN32)
    EXPECT_EQ(libraries, (std::set<std::string>{"KERNEL32.dll", "msvcrt.dll"}));
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The runtimes may stand in for every function it takes from libc.
    libraries.erase("libc.so.6");
    EXPECT_EQ(libraries, std::set<std::string>{});
#else
    EXPECT_EQ(libraries, std::set<std::string>{"libc.so.6"});
#endif
}

// The powers are the module's own: no result may depend on a library's pow.
TEST(ModuleFile, ImportsNoMathsFunction) {
    for (const std::string &symbol : linkage().imports)
        EXPECT_FALSE(sandbox::is_maths_function(symbol)) << symbol;
    EXPECT_TRUE(sandbox::is_maths_function("pow@GLIBC_2.29")); // the test can fail
}

TEST(ModuleFile, IsBuiltForThisPlatform) {
#if defined(_WIN32)
    EXPECT_EQ(linkage().format, "PE32");
    EXPECT_EQ(linkage().machine, "i386");
#elif defined(__i386__)
    EXPECT_EQ(linkage().format, "ELF32");
    EXPECT_EQ(linkage().machine, "i386");
#else
    EXPECT_EQ(linkage().format, "ELF64");
    EXPECT_EQ(linkage().machine, "x86-64");
#endif
}

} // namespace
} // namespace corvalume_test
