// Runs a Gappa script's definitions as arithmetic (see gappa.h).  Exact
// steps are carried in 4096 bits, which hold every sum and product of the
// doubles and 2^-288 fixed-point numbers the scripts combine; a division
// or square root left unrounded is not exact, but only the scripts'
// exact-arithmetic side has those, and no test compares it.
#include "tests/bind/gappa.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace corvalume_test::gappa {

namespace {

// Every Real is set up at this precision, and assignment copies into the existing value, so every
// Real in the scripts' arithmetic stays at 4096 bits.
constexpr mpfr_prec_t wide = 4096;

// Returns the exception rather than throwing it, so each caller writes `throw error(...)` and the
// message always starts with "gappa: ".
std::runtime_error error(const std::string &what) { return std::runtime_error("gappa: " + what); }

} // namespace

// Starts at +0, which is what Script::evaluate fills in and what value_of in the binding test adds
// limbs onto.
Real::Real() {
    mpfr_init2(value_, wide);
    mpfr_set_zero(value_, 1);
}
Real::Real(double value) {
    mpfr_init2(value_, wide);
    mpfr_set_d(value_, value, MPFR_RNDN);
}
// Gives the new value its own 4096-bit storage before copying, so the copy never shares or reuses
// the other's limbs.
Real::Real(const Real &other) {
    mpfr_init2(value_, wide);
    mpfr_set(value_, other.value_, MPFR_RNDN);
}
Real &Real::operator=(const Real &other) {
    mpfr_set(value_, other.value_, MPFR_RNDN);
    return *this;
}
Real::~Real() { mpfr_clear(value_); }

// Rounds to the nearest double and reports whether that rounding was exact. For example, 1 + 2^-60
// sets out to 1 and returns false, and the binding test counts that as a mismatch.
bool Real::to_double(double &out) const {
    out = mpfr_get_d(value_, MPFR_RNDN);
    return mpfr_cmp_d(value_, out) == 0;
}

// %Ra prints the value in hexadecimal at its full precision, so the failure messages show the
// exact value. mpfr_asprintf allocates the string, and mpfr_free_str releases it.
std::string Real::text() const {
    char *s = nullptr;
    mpfr_asprintf(&s, "%Ra", value_);
    std::string out = s;
    mpfr_free_str(s);
    return out;
}

// A rounding operator: to a multiple of 2^q, where q is fixed (fixed<q>,
// int) or follows the value's binade (float<p, emin>: q = max(exponent -
// p + 1, emin)).
struct Rounding {
    // When floating is true, the quantum follows the binade and precision is used. When it is
    // false, only quantum is used, and int leaves it at 0, so values round to whole numbers.
    bool floating = false;
    long precision = 0;
    long quantum = 0; // the fixed exponent, or float's smallest one
    mpfr_rnd_t mode = MPFR_RNDN;

    // Scales x so that 2^q becomes 1, rounds to an integer, then scales back. Both scalings are by
    // powers of two, so only the rint rounds. Example with float<53, -1074> and x = 1 + 2^-60: the
    // exponent is 1, so q = max(1 - 53, -1074) = -52. Then x·2^52 = 2^52 + 2^-8 rounds to 2^52,
    // and x becomes 1.
    void apply(mpfr_ptr x) const {
        if (mpfr_zero_p(x))
            return;
        long q = quantum;
        if (floating) // mpfr's exponent is one above floor(log2 |x|)
            q = std::max(static_cast<long>(mpfr_get_exp(x)) - precision, quantum);
        mpfr_mul_2si(x, x, -q, MPFR_RNDN);
        mpfr_rint(x, x, mode); // to nearest: ties to even
        mpfr_mul_2si(x, x, q, MPFR_RNDN);
        // An integer or fixed-point zero has no sign: the code makes such
        // values with integer arithmetic, or with a shifter, as +0.
        if (!floating && mpfr_zero_p(x))
            mpfr_set_zero(x, 1);
    }
};

// One node of a parsed expression. negate, absolute, root and round have one operand, the binary
// kinds have two, number holds its value, and variable holds a name that Script::value resolves.
struct Node {
    enum Kind { number, variable, negate, absolute, add, subtract, multiply, divide, root, round };
    Kind kind = number;
    Real value;        // number
    std::string name;  // variable
    Rounding rounding; // round
    std::vector<std::unique_ptr<Node>> operands;
};

namespace {

// A recursive-descent parser. It reads statements of the form `@name = rounding;`, `name = expr;`
// or `name op = expr;` into the caller's definitions map, which Script then owns. Named roundings
// stay in the parser.
class Parser {
  public:
    Parser(const std::string &text, std::map<std::string, std::unique_ptr<Node>> &definitions)
        : text_(strip(text)), definitions_(definitions) {}

    void statements() {
        for (;;) {
            space();
            // Parsing stops at the first '{', so the script's logical goal after it is never read;
            // only the definitions are.
            if (at_ >= text_.size() || text_[at_] == '{')
                return;
            if (accept('@')) {
                const std::string name = identifier();
                expect('=');
                roundings_[name] = rounding();
            } else {
                const std::string name = identifier();
                space();
                // In the `name op = expr` form, op names a rounding, and make wraps every
                // arithmetic operation of the expression in it.
                const Rounding *each = nullptr;
                if (at_ < text_.size() && text_[at_] != '=') {
                    const std::string op = identifier();
                    if (!roundings_.count(op))
                        throw error("no rounding named " + op);
                    each = &roundings_.at(op);
                }
                expect('=');
                // each_ is set only while this one expression is parsed, so later statements are
                // not rounded by it.
                each_ = each;
                // A name can be defined only once. A second definition throws instead of replacing
                // the first, which the scripts' computations may already name.
                if (definitions_.count(name))
                    throw error(name + " defined twice");
                definitions_[name] = expression();
                each_ = nullptr;
            }
            expect(';');
        }
    }

  private:
    // Replaces each '#' and the rest of its line with spaces but keeps the newline. The text keeps
    // its length, so the snippets context reports match the source.
    static std::string strip(const std::string &text) {
        std::string out;
        bool comment = false;
        for (const char c : text) {
            comment = c == '#' ? true : c == '\n' ? false : comment;
            out += comment ? ' ' : c;
        }
        return out;
    }

    void space() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
    }
    bool accept(char c) {
        space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!accept(c))
            throw error(std::string("expected '") + c + "' at " + context());
    }
    // Shows up to 40 characters from the current position; substr stops early at the end of the
    // text.
    std::string context() const { return "\"" + text_.substr(at_, 40) + "\""; }

    // A name is letters, digits and underscores, not starting with a digit. An empty name throws,
    // so a stray symbol is reported where it stands.
    std::string identifier() {
        space();
        const std::size_t start = at_;
        while (at_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
            ++at_;
        if (start == at_ || std::isdigit(static_cast<unsigned char>(text_[start])))
            throw error("expected a name at " + context());
        return text_.substr(start, at_ - start);
    }

    long integer() {
        space();
        const bool minus = accept('-');
        space();
        const std::size_t start = at_;
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
            ++at_;
        if (start == at_)
            throw error("expected an integer at " + context());
        const long v = std::stol(text_.substr(start, at_ - start));
        return minus ? -v : v;
    }

    // Maps Gappa's direction names to MPFR modes: ne is to nearest with ties to even, zr toward
    // zero, dn down, up up.
    mpfr_rnd_t mode() {
        const std::string m = identifier();
        if (m == "ne")
            return MPFR_RNDN;
        if (m == "zr")
            return MPFR_RNDZ;
        if (m == "dn")
            return MPFR_RNDD;
        if (m == "up")
            return MPFR_RNDU;
        throw error("unknown rounding direction " + m);
    }

    // Accepts float<ieee_64, mode>, float<p, emin, mode>, fixed<q, mode> and int<mode>. The
    // direction is always the last argument.
    Rounding rounding() {
        const std::string kind = identifier();
        expect('<');
        Rounding r;
        if (kind == "float") {
            r.floating = true;
            space();
            // ieee_64 is the double format: 53 bits, with quantum -1074, the step of the smallest
            // subnormals.
            if (text_.compare(at_, 7, "ieee_64") == 0) {
                at_ += 7;
                r.precision = 53;
                r.quantum = -1074;
            } else {
                r.precision = integer();
                expect(',');
                r.quantum = integer();
            }
            expect(',');
        } else if (kind == "fixed") {
            r.quantum = integer();
            expect(',');
        } else if (kind != "int") {
            throw error("unknown rounding " + kind);
        }
        r.mode = mode();
        expect('>');
        return r;
    }

    // Wraps a new operation in the statement's rounding when there is one. negate and absolute are
    // left unwrapped because they are exact in any format, but root is wrapped like +, -, * and /.
    std::unique_ptr<Node> make(Node::Kind kind, std::unique_ptr<Node> a,
                               std::unique_ptr<Node> b = nullptr) {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->operands.push_back(std::move(a));
        if (b)
            n->operands.push_back(std::move(b));
        if (!each_ || kind == Node::negate || kind == Node::absolute)
            return n;
        auto r = std::make_unique<Node>();
        r->kind = Node::round;
        r->rounding = *each_;
        r->operands.push_back(std::move(n));
        return r;
    }

    // The loop makes chains left-associative: a - b + c is (a - b) + c. Under a per-operation
    // rounding this fixes which partial sums get rounded.
    std::unique_ptr<Node> expression() {
        auto left = term();
        for (;;) {
            if (accept('+'))
                left = make(Node::add, std::move(left), term());
            else if (accept('-'))
                left = make(Node::subtract, std::move(left), term());
            else
                return left;
        }
    }

    std::unique_ptr<Node> term() {
        auto left = unary();
        for (;;) {
            if (accept('*'))
                left = make(Node::multiply, std::move(left), unary());
            else if (accept('/'))
                left = make(Node::divide, std::move(left), unary());
            else
                return left;
        }
    }

    std::unique_ptr<Node> unary() {
        if (accept('-'))
            return make(Node::negate, unary());
        return primary();
    }

    // An explicit call such as rnd(x) makes its round node directly, not through make, so a
    // statement's own rounding is not applied on top of it.
    std::unique_ptr<Node> primary() {
        space();
        if (accept('(')) {
            auto e = expression();
            expect(')');
            return e;
        }
        if (accept('|')) {
            auto e = expression();
            expect('|');
            return make(Node::absolute, std::move(e));
        }
        // Only digits start a number. A negative literal such as -2 is parsed as a negation of 2
        // by unary.
        if (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
            return number();
        const std::string name = identifier();
        if (!accept('(')) {
            auto n = std::make_unique<Node>();
            n->kind = Node::variable;
            n->name = name;
            return n;
        }
        auto operand = expression();
        expect(')');
        if (name == "sqrt")
            return make(Node::root, std::move(operand));
        if (!roundings_.count(name))
            throw error("unknown function " + name);
        auto n = std::make_unique<Node>();
        n->kind = Node::round;
        n->rounding = roundings_.at(name);
        n->operands.push_back(std::move(operand));
        return n;
    }

    // 0x1.8p-3, 2.02, 1e-3 or 3b-5 (3 times 2^-5), exactly.
    std::unique_ptr<Node> number() {
        // Base 0 lets mpfr read the 0x prefix and the p exponent, so hexadecimal literals are
        // exact.
        auto n = std::make_unique<Node>();
        const std::size_t start = at_;
        if (text_.compare(at_, 2, "0x") == 0) {
            at_ += 2;
            while (at_ < text_.size() &&
                   (std::isxdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.'))
                ++at_;
            if (at_ < text_.size() && text_[at_] == 'p') {
                ++at_;
                if (text_[at_] == '-' || text_[at_] == '+')
                    ++at_;
                while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
                    ++at_;
            }
            if (mpfr_set_str(n->value.get(), text_.substr(start, at_ - start).c_str(), 0,
                             MPFR_RNDN) != 0)
                throw error("bad number " + text_.substr(start, at_ - start));
            return n;
        }
        while (at_ < text_.size() &&
               (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.'))
            ++at_;
        const std::string mantissa = text_.substr(start, at_ - start);
        long binary = 0;
        std::string decimal;
        // A 'b' exponent is applied after parsing as an exact power of two, for example 3b-5 = 3 ×
        // 2^-5 = 0.09375. An 'e' exponent is added back to the string, so mpfr reads it as
        // decimal.
        if (at_ < text_.size() && (text_[at_] == 'b' || text_[at_] == 'e')) {
            const char which = text_[at_++];
            const long exponent = integer();
            if (which == 'b')
                binary = exponent;
            else
                decimal = "e" + std::to_string(exponent);
        }
        // Decimal fractions: 4096 bits, as near to exact as any rounding
        // below can tell.
        if (mpfr_set_str(n->value.get(), (mantissa + decimal).c_str(), 10, MPFR_RNDN) != 0)
            throw error("bad number " + mantissa);
        mpfr_mul_2si(n->value.get(), n->value.get(), binary, MPFR_RNDN);
        return n;
    }

    std::string text_;
    std::size_t at_ = 0;
    std::map<std::string, std::unique_ptr<Node>> &definitions_;
    std::map<std::string, Rounding> roundings_;
    const Rounding *each_ = nullptr;
};

// Depth-first walk. seen stops shared names from being visited twice. A name with no definition is
// an input, listed in order of first use.
void collect(const Node &node, const std::map<std::string, std::unique_ptr<Node>> &definitions,
             std::set<std::string> &seen, std::vector<std::string> &inputs) {
    if (node.kind == Node::variable) {
        if (!seen.insert(node.name).second)
            return;
        const auto d = definitions.find(node.name);
        if (d == definitions.end())
            inputs.push_back(node.name);
        else
            collect(*d->second, definitions, seen, inputs);
        return;
    }
    for (const auto &o : node.operands)
        collect(*o, definitions, seen, inputs);
}

} // namespace

// Parses the whole text at once, so a syntax error, an unknown rounding or a duplicate name throws
// here, before any set or value.
Script::Script(const std::string &text) { Parser(text, definitions_).statements(); }
Script::~Script() = default;

// A name defined by a rounding is a result the test compares, so setting it throws. Any other name
// can be set, and value then uses the set value instead of its definition. Setting clears the
// cache, because any cached result may depend on the changed input.
void Script::set(const std::string &name, const Real &value) {
    const auto d = definitions_.find(name);
    if (d != definitions_.end() && d->second->kind == Node::round)
        throw error(name + " is rounded by the script: it is what a test checks, not an input");
    inputs_[name] = value;
    cache_.clear();
}

// Looks in the cache first, then the set inputs, then the definitions. Set inputs are returned as
// they are and not cached. A name that is neither set nor defined throws.
Real Script::value(const std::string &name) {
    const auto c = cache_.find(name);
    if (c != cache_.end())
        return c->second;
    const auto i = inputs_.find(name);
    if (i != inputs_.end())
        return i->second;
    const auto d = definitions_.find(name);
    if (d == definitions_.end())
        throw error("input " + name + " not set");
    const Real v = evaluate(*d->second);
    cache_[name] = v;
    return v;
}

// Wraps name in a temporary variable node so collect treats it like a reference. If the name has
// no definition, the result is just that name.
std::vector<std::string> Script::inputs_of(const std::string &name) const {
    std::set<std::string> seen;
    std::vector<std::string> inputs;
    Node v;
    v.kind = Node::variable;
    v.name = name;
    collect(v, definitions_, seen, inputs);
    return inputs;
}

// Computes a node at 4096 bits. Variables go through value, so each named definition is computed
// at most once until the next set.
Real Script::evaluate(const Node &node) {
    Real out;
    mpfr_ptr r = out.get();
    switch (node.kind) {
    case Node::number:
        return node.value;
    case Node::variable:
        return value(node.name);
    case Node::negate:
        mpfr_neg(r, evaluate(*node.operands[0]).get(), MPFR_RNDN);
        return out;
    case Node::absolute:
        mpfr_abs(r, evaluate(*node.operands[0]).get(), MPFR_RNDN);
        return out;
    case Node::root:
        mpfr_sqrt(r, evaluate(*node.operands[0]).get(), MPFR_RNDN);
        return out;
    // out takes the operand's value, then the rounding changes it in place through r. This works
    // because assignment copies into out's existing storage, which r points to.
    case Node::round:
        out = evaluate(*node.operands[0]);
        node.rounding.apply(r);
        return out;
    default:
        break;
    }
    const Real a = evaluate(*node.operands[0]);
    const Real b = evaluate(*node.operands[1]);
    switch (node.kind) {
    case Node::add:
        mpfr_add(r, a.get(), b.get(), MPFR_RNDN);
        break;
    case Node::subtract:
        mpfr_sub(r, a.get(), b.get(), MPFR_RNDN);
        break;
    case Node::multiply:
        mpfr_mul(r, a.get(), b.get(), MPFR_RNDN);
        break;
    default:
        mpfr_div(r, a.get(), b.get(), MPFR_RNDN);
        break;
    }
    return out;
}

// Runs the generator with the argument gappa and reads all of its standard output. If popen fails
// the result is empty, and the exit status is not checked. The single quotes keep a path that
// contains spaces as one word.
std::string definitions(const std::string &generator) {
    std::string out;
    FILE *p = popen(("'" + generator + "' gappa").c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

// Each "name = value;" line of the definitions replaces every %name% in the script with value. For
// example, "c0 = 0x1p-3;" turns %c0% into 0x1p-3. Lines without " = " before a ';' are skipped.
// The definitions are placed before the script, so its statements can refer to them by name.
std::string script_text(const std::string &definitions, const std::string &path) {
    std::ifstream in(path);
    if (!in)
        throw error("cannot read " + path);
    std::ostringstream read;
    read << in.rdbuf();
    // %name% stands for the value the definitions give name, as the proof
    // check substitutes it.
    std::string text = read.str();
    std::istringstream lines(definitions);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find(" = ");
        const auto end = line.rfind(';');
        if (eq == std::string::npos || end == std::string::npos || end < eq)
            continue;
        const std::string key = "%" + line.substr(0, eq) + "%";
        const std::string value = line.substr(eq + 3, end - eq - 3);
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at))
            text.replace(at, key.size(), value);
    }
    return definitions + text;
}

} // namespace corvalume_test::gappa
