// The exact conversions, from every digit of the value as a big number:
// slow, and needed only where the fast ones cannot decide.  Each gives
// what its namesake in decimal/decimal.h gives, byte for byte and bit for
// bit, so the tests hold the fast ones to them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvalume::exact {

char *format_general(char *out, std::uint64_t bits) noexcept;
std::size_t format_exact(char *out, std::uint64_t bits) noexcept;
bool parse(const char *text, std::size_t length, std::uint64_t *bits) noexcept;

} // namespace corvalume::exact
