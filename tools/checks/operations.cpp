// The shader's simple operations: create and destroy, copy, describe.
#include "tools/checks/common.h"

#include <clocale>
#include <cstring>

#include "sandbox/heap.h"
#include "sandbox/locales.h"

namespace checks {
// The check makes and destroys 20000 instances, checking the defaults on each. It then counts the
// heap blocks still held, forces one allocation to fail, and checks the flags value.
Verdict lifecycle(const Context &c) {
    Shader s(c);
    constexpr int rounds = 20000;
    // kept is the number of blocks outstanding before the loop, so only blocks taken during this
    // check count toward the growth.
    const long kept = sandbox::heap::allocations() - sandbox::heap::releases();
    // With rounds/2 = 10000 as the limit, keeping one block per instance gives 20000 and fails,
    // while a one-off cache of a few blocks passes.
    for (int round = 0; round < rounds; ++round) {
        Instance i = s.ops.create();
        if (!i)
            return fail("create returned null");
        if (params(i).roughness != 0.3 || params(i).sheen != 0.58)
            return fail("a fresh instance holds roughness " + number(params(i).roughness) +
                        " and sheen " + number(params(i).sheen) + ", expected 0.3 and 0.58");
        s.ops.destroy(i);
    }
    // What destroy leaves of each instance grows with the rounds; a block
    // kept once (a cache made by the first create) does not.
    if (const long grew = sandbox::heap::allocations() - sandbox::heap::releases() - kept;
        grew >= rounds / 2)
        return fail("destroy does not give back what create took: " + std::to_string(grew) +
                    " blocks kept after " + std::to_string(rounds) + " instances");
    // The failure is set just around this one create and cleared before the check below, so it
    // cannot reach the test's own allocations.
    sandbox::heap::fail_next(1);
    Instance none = s.ops.create();
    sandbox::heap::fail_next(0);
    if (none)
        return fail("create does not return null when memory runs out");
    if (const int flags = s.ops.flags(); flags != 8)
        return fail("flags returns " + std::to_string(flags) + ", expected 8");
    return pass("20000 instances created and destroyed, nothing kept; null when memory runs out");
}

// a is described before the copy, so its description buffer holds text that copy must carry over.
// Afterwards a is changed, so a b that shared a's storage would show 0.9 or "changed".
Verdict copy(const Context &c) {
    Shader s(c);
    Instance a = s.ops.create();
    Instance b = s.ops.create();
    params(a).roughness = 0.25;
    params(a).sheen = 1;
    s.ops.describe(a);
    if (s.ops.copy(a, b) != nullptr)
        return fail("copy returned an error text");
    params(a).roughness = 0.9;
    std::strcpy(params(a).description, "changed");
    // got is taken by value before both instances are destroyed, so the comparisons below read no
    // freed memory.
    const ShaderInstance got = params(b);
    s.ops.destroy(a);
    s.ops.destroy(b);
    const char *expected = "Corvalume:roughness:0.25 sheen: 1";
    // strncmp is bounded by the buffer size, and the message prints with %.*s, because the
    // description may lack a terminating NUL.
    if (got.roughness != 0.25 || got.sheen != 1 ||
        std::strncmp(got.description, expected, sizeof got.description) != 0) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "the copy follows its source or misses a field: roughness %.17g, sheen "
                      "%.17g, description '%.*s'; expected 0.25, 1, '%s'",
                      got.roughness, got.sheen, static_cast<int>(sizeof got.description),
                      got.description, expected);
        return fail(text);
    }
    return pass("the copy is complete and independent of its source");
}

// The same text must come out in C and in the comma locale, so a description written with the
// locale's decimal separator, such as "0,3", fails.
Verdict describe(const Context &c) {
    Shader s(c);
    Instance i = s.ops.create();
    if (!have_comma_locale())
        return no_comma_locale();
    for (const char *locale : {"C", sandbox::comma_locale}) {
        std::setlocale(LC_ALL, locale);
        const std::string text = s.ops.describe(i);
        if (text != "Corvalume:roughness:0.3 sheen: 0.58")
            return fail(std::string("describes itself as '") + text + "' in " + locale);
    }
    // C is restored once both locales have passed, so later checks start from the C locale.
    std::setlocale(LC_ALL, "C");
    s.ops.destroy(i);
    return pass(std::string("Corvalume:roughness:0.3 sheen: 0.58, in C and ") +
                sandbox::comma_locale);
}

} // namespace checks
