// The stored parameters: the host's binary and text forms, and round
// trips through them across locales.
#include "tools/checks/common.h"

#include <clocale>
#include <cstdio>
#include <cstring>

#include "sandbox/locales.h"
#include "sandbox/store.h"

namespace checks {
namespace {

// The bytes as text: "33 33 ... 3f".
std::string hex_bytes(const sandbox::Bytes &b) {
    // Each byte is written as two lowercase hex digits, with a space before every byte but the
    // first; an empty vector gives "".
    std::string out;
    for (const std::uint8_t byte : b) {
        char two[4];
        // two holds the optional space, two digits and the terminating NUL.
        std::snprintf(two, sizeof two, "%s%02x", out.empty() ? "" : " ", byte);
        out += two;
    }
    return out;
}

// What the host's files fix: a fresh instance's transfers in each form, and
// a load that reads roughness first.
std::string host_format(Shader &s, int mode) {
    // In one mode, checks the fresh instance's save against the expected layout. Only if that
    // passes does it load a host file of 0.25 then 0.75 into the same instance. It returns the
    // first problem found, or an empty string when everything holds.
    Instance fresh = s.ops.create();
    sandbox::Store store;
    const SaveState save = store.saving(mode);
    s.ops.save(fresh, &save);
    std::string problem;
    if (mode == STATE_BINARY) {
        // Binary mode must write exactly two items of 8 bytes, roughness then sheen, equal byte
        // for byte to these.
        const sandbox::Bytes roughness = {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0xd3, 0x3f};
        const sandbox::Bytes sheen = {0x8f, 0xc2, 0xf5, 0x28, 0x5c, 0x8f, 0xe2, 0x3f};
        if (store.writes != std::vector<sandbox::Bytes>{roughness, sheen}) {
            std::string got;
            for (const sandbox::Bytes &w : store.writes)
                got += (got.empty() ? "" : " | ") + hex_bytes(w);
            problem = "a fresh instance saves [" + got + "], expected [" + hex_bytes(roughness) +
                      " | " + hex_bytes(sheen) + "]";
        }
    } else {
        // Two items, each one NUL-terminated text within 50 bytes that
        // reads back as its parameter, roughness first.
        const double expected[] = {0.3, 0.58};
        // A count other than 2 sets problem, which stops the loop below before it indexes writes.
        if (store.writes.size() != 2)
            problem = std::to_string(store.writes.size()) + " text items, expected 2";
        for (std::size_t i = 0; problem.empty() && i < 2; ++i) {
            const sandbox::Bytes &w = store.writes[i];
            const std::string text(w.begin(), w.end());
            // find('\0') equals size-1 only when the first NUL is the last byte. Example: "0.3"
            // plus its NUL is 4 bytes, and find gives 3; an embedded NUL gives less.
            if (w.empty() || w.size() > 50 || w.back() != 0 || text.find('\0') != w.size() - 1)
                problem = "text item " + std::to_string(i + 1) +
                          " is not one NUL-terminated text within 50 bytes";
            else if (std::strtod(text.c_str(), nullptr) != expected[i])
                problem = "text item " + std::to_string(i + 1) + " is '" + text.c_str() +
                          "', expected " + (i ? "0.58 (sheen)" : "0.3 (roughness)");
        }
    }
    if (problem.empty()) {
        // The host's own file: roughness 0.25 then sheen 0.75.
        sandbox::Store file;
        if (mode == STATE_BINARY) {
            const double values[] = {0.25, 0.75};
            for (const double v : values) {
                // Each binary item is the double's own 8 bytes in memory order.
                sandbox::Bytes b(8);
                std::memcpy(b.data(), &v, 8);
                file.items.push_back(b);
            }
        } else {
            file.items = {sandbox::Store::text("0.25"), sandbox::Store::text("0.75")};
        }
        // The items are read in order, so a module that reads sheen first gets 0.25 as sheen and
        // fails the check below.
        const LoadState load = file.loading(mode);
        s.ops.load(fresh, &load);
        if (params(fresh).roughness != 0.25 || params(fresh).sheen != 0.75)
            problem = "a file of roughness 0.25 then sheen 0.75 loads as roughness " +
                      number(params(fresh).roughness) + ", sheen " + number(params(fresh).sheen);
    }
    s.ops.destroy(fresh);
    return problem;
}

} // namespace

// The host's format, then save, load into another instance, save again:
// the same bytes and values, across the locales.
Verdict state(const Context &c, int mode) {
    Shader s(c);
    // C is set before host_format, so its strtod and the module's saves both use '.'.
    std::setlocale(LC_ALL, "C");
    if (const std::string problem = host_format(s, mode); !problem.empty())
        return fail(problem);
    Instance a = s.ops.create();
    Instance b = s.ops.create();
    // The pairs cover the defaults, values out of range, 0.1+0.2 (not 0.3), a subnormal, infinity,
    // negative zero, NaN and a repeating fraction.
    const double values[][2] = {{0.3, 0.58},
                                {-2, 150},
                                {0.1 + 0.2, 1e-310},
                                {std::numeric_limits<double>::infinity(), -0.0},
                                {std::numeric_limits<double>::quiet_NaN(), 1.0 / 3}};
    if (!have_comma_locale())
        return no_comma_locale();
    // All four writer and reader pairings are tried, so text written with either separator must
    // load back in either locale.
    for (const char *writer : {"C", sandbox::comma_locale}) {
        for (const char *reader : {"C", sandbox::comma_locale}) {
            for (const auto &v : values) {
                params(a).roughness = v[0];
                params(a).sheen = v[1];
                sandbox::Store first;
                std::setlocale(LC_ALL, writer);
                const SaveState save = first.saving(mode);
                s.ops.save(a, &save);
                // The saved store is rewound and read back into b in the reader's locale.
                first.rewind();
                std::setlocale(LC_ALL, reader);
                const LoadState load = first.loading(mode);
                s.ops.load(b, &load);
                // b's save goes to a second store, so the two saves can be compared item by item.
                sandbox::Store second;
                const SaveState again = second.saving(mode);
                s.ops.save(b, &again);
                // C is restored before the comparisons, so number() formats the values with '.'.
                std::setlocale(LC_ALL, "C");
                // The values are compared by bits rather than with ==, so a NaN matches itself and
                // -0.0 differs from 0.0.
                if (first.writes != second.writes || bits(params(b).roughness) != bits(v[0]) ||
                    bits(params(b).sheen) != bits(v[1]))
                    return fail(
                        "roughness " + number(v[0]) + " and sheen " + number(v[1]) + " saved in " +
                        writer + " load in " + reader + " as " + number(params(b).roughness) +
                        " and " + number(params(b).sheen) +
                        (first.writes != second.writes ? ", and save again differently" : ""));
                // Each round trip must make exactly two writes and two reads.
                if (first.writes.size() != 2 || first.read_limits.size() != 2)
                    return fail(std::to_string(first.writes.size()) + " writes and " +
                                std::to_string(first.read_limits.size()) +
                                " reads, expected two transfers each way");
            }
        }
    }
    s.ops.destroy(a);
    s.ops.destroy(b);
    return pass(
        std::string(mode == STATE_BINARY ? "the host's 16 bytes; " : "the host's two items; ") +
        "save, load, save byte-identical, across C and " + sandbox::comma_locale);
}

Verdict state_binary(const Context &c) { return state(c, STATE_BINARY); }
// Any mode other than STATE_BINARY takes host_format's text branch; the text checks use 1.
Verdict state_text(const Context &c) { return state(c, 1); }

} // namespace checks
