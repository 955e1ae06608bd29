// A Gappa script's definitions, run as arithmetic: the straight-line
// program before its goal, with each rounding operator (float<...>,
// fixed<...>, int<...>) applied as IEEE-754 or fixed point would apply it,
// and every unrounded step exact.  The tests that hold the code to its
// proofs give a script the inputs the code saw, and require the script's
// rounded values to be the code's, bit for bit.
//
// What it reads: `@name = float<ieee_64, ne>;` (or float<p, emin, mode>,
// fixed<e, mode>, int<mode>), `x = expr;` and `x name= expr;` (every
// operation of expr rounded by name), with + - * / sqrt, |x|, name(expr)
// for a rounding, and numbers in decimal, hexadecimal (0x1.8p-3) and
// binary (3b-5) notation.  It stops at the goal's `{`.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <mpfr.h>

namespace corvalume_test::gappa {

// A number in exact (wide) precision.
class Real {
  public:
    Real();
    explicit Real(double value);
    Real(const Real &other);
    Real &operator=(const Real &other);
    ~Real();
    mpfr_ptr get() { return value_; }
    mpfr_srcptr get() const { return value_; }
    // The value as a double, if it is one exactly.
    bool to_double(double &out) const;
    std::string text() const;

  private:
    mpfr_t value_;
};

struct Node;

class Script {
  public:
    // The definitions of `text`; throws std::runtime_error where it reads
    // something outside the subset above.
    explicit Script(const std::string &text);
    ~Script();

    // An input: a variable the script leaves undefined (a hypothesis's
    // free variable), or one it defines without rounding, as a model of a
    // value the code computes exactly (h * zeta for an exact product's low
    // part).  A rounded variable is never an input.  Clears every value
    // computed before.
    void set(const std::string &name, const Real &value);
    void set(const std::string &name, double value) { set(name, Real(value)); }
    // The value of a variable, defined or set; throws for a variable that
    // needs an input not set.
    Real value(const std::string &name);
    bool defines(const std::string &name) const { return definitions_.count(name) != 0; }
    // The script's inputs that `name` depends on.
    std::vector<std::string> inputs_of(const std::string &name) const;

  private:
    Real evaluate(const Node &node);
    std::map<std::string, std::unique_ptr<Node>> definitions_;
    std::map<std::string, Real> inputs_;
    std::map<std::string, Real> cache_;
};

// What `generator` prints as Gappa definitions (`generator gappa`), or ""
// where it cannot be run.
std::string definitions(const std::string &generator);

// The script in `path` after the generator's Gappa definitions, as the
// proofs run it.
std::string script_text(const std::string &definitions, const std::string &path);

} // namespace corvalume_test::gappa
