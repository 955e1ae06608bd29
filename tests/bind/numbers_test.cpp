// Every number once: a number the code defines, or that one proof hands to
// another, reaches the scripts in math/proofs/ through the generator, by
// name.  So no script may state as a literal a value the generator prints
// (a retyped coefficient, bound or cut point), and no literal may appear
// in two scripts (a conclusion carried from one to the next by hand, or a
// fact typed twice).  What a script states once, for its own reasoning,
// stays a literal there.
//
// Not counted: comments and strings; 0, 1/2, 1 and 2; a Gappa script's hints
// (after its goal: they steer the search and cannot make a proof wrong);
// Sollya's working precision and display settings, and the 53 of a result
// rounded to a double for printing; a small whole power after ^ (the 5 of
// z^5, the shape of a formula).
#include <mpfr.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/bind/gappa.h"

namespace {

std::string read(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A literal's exact value as text, so that 0.5 and 0x1p-1 are one number.
std::string value(const std::string &literal) {
    mpfr_t v;
    mpfr_init2(v, 4096);
    mpfr_set_str(v, literal.c_str(), 0, MPFR_RNDN);
    char *text = nullptr;
    mpfr_asprintf(&text, "%Ra", v);
    std::string out = text ? text : literal;
    mpfr_free_str(text);
    mpfr_clear(v);
    return out;
}

const std::regex number_token(
    R"((^|[^A-Za-z0-9_.%])(0x[0-9a-fA-F]*\.?[0-9a-fA-F]*(p[-+]?[0-9]+)?|[0-9]+(\.[0-9]+)?))");

struct Literal {
    std::string text;
    std::string value;
};

// The literals a script states, as the comment above counts them.
std::vector<Literal> literals(std::string text, bool gappa) {
    if (gappa) {
        text = std::regex_replace(text, std::regex("#[^\n]*"), "");
        const auto goal = text.rfind('}');
        if (goal != std::string::npos)
            text.resize(goal + 1);
    } else {
        text = std::regex_replace(text, std::regex("//[^\n]*"), "");
        text = std::regex_replace(text, std::regex(R"(/\*([^*]|\*+[^*/])*\*+/)"), "");
        text = std::regex_replace(text, std::regex(R"((prec|display|points)\s*=[^;]*;)"), "");
        text = std::regex_replace(text, std::regex(R"(,\s*53\s*,\s*R[UDNZ]\s*\))"), ")");
    }
    text = std::regex_replace(text, std::regex("\"[^\"]*\""), "");
    std::vector<Literal> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number_token);
         it != std::sregex_iterator(); ++it) {
        const std::string literal = (*it)[2];
        const std::string v = value(literal);
        if (v == value("0") || v == value("0.5") || v == value("1") || v == value("2"))
            continue;
        // A small whole power: the shape of a formula.
        std::size_t at = static_cast<std::size_t>(it->position(2));
        while (at > 0 && text[at - 1] == ' ')
            --at;
        if (at > 0 && text[at - 1] == '^' &&
            literal.find_first_not_of("0123456789") == std::string::npos &&
            std::stoi(literal) <= 16)
            continue;
        out.push_back({literal, v});
    }
    return out;
}

TEST(Scripts, StateEachNumberOnce) {
    // The generator's values, by name.
    std::map<std::string, std::string> printed;
    const std::regex definition(R"(([A-Za-z_][A-Za-z0-9_]*) = ([^;\n]*);)");
    const std::string defs = corvalume_test::gappa::definitions(CORVALUME_GENERATOR);
    ASSERT_FALSE(defs.empty()) << "the generator printed nothing";
    for (auto it = std::sregex_iterator(defs.begin(), defs.end(), definition);
         it != std::sregex_iterator(); ++it) {
        const std::string right = (*it)[2];
        if (std::regex_match(right, std::regex(R"(-?(0x[0-9a-fA-F.]+(p[-+]?[0-9]+)?|[0-9]+))")))
            printed.emplace(value(right[0] == '-' ? right.substr(1) : right), (*it)[1]);
    }

    std::map<std::string, std::set<std::string>> where; // value: the scripts stating it
    std::map<std::string, std::string> shown;           // value: a literal that states it
    std::string faults;
    std::set<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(CORVALUME_PROOFS))
        files.insert(entry.path().filename().string());
    for (const std::string &file : files) {
        const bool is_gappa = file.size() > 6 && file.substr(file.size() - 6) == ".gappa";
        const std::string text = read(std::string(CORVALUME_PROOFS "/") + file);
        ASSERT_FALSE(text.empty()) << file;
        for (const Literal &l : literals(text, is_gappa)) {
            if (const auto p = printed.find(l.value); p != printed.end())
                faults += "\n  " + file + " states " + l.text + ", the generator's " + p->second;
            where[l.value].insert(file);
            shown.emplace(l.value, l.text);
        }
    }
    for (const auto &[v, stating] : where) {
        if (stating.size() < 2)
            continue;
        std::string list;
        for (const std::string &f : stating)
            list += (list.empty() ? "" : ", ") + f;
        faults += "\n  " + shown[v] + " in " + list;
    }
    EXPECT_TRUE(faults.empty()) << "numbers that should come from the generator, by name:"
                                << faults;
}

} // namespace
