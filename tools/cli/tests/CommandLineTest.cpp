/*
 * Exercises the option parser in two ways: tables of text go straight to the static number checks,
 * and whole argument lists run through a parser that a helper declares afresh for each call. The
 * helper hands back the parse status together with the variables the options filled, so a test can
 * compare both. Those variables start from fixed defaults, which is how the refusal cases show
 * that a refused port is not stored. The help text is checked separately, by looking for fragments
 * in the string.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/CommandLine.h"

using talvo::cli::CommandLine;

namespace {

TEST(CommandLine, WholeNumbersAreCheckedForFormAndRange)
{
    // An empty reason means the text is taken. The twenty-digit row does not fit a long long, yet
    // it must be reported as out of range, not as malformed.
    const struct {
        const char* text;
        long long min, max;
        const char* why;
        long long value;
    } cases[] = {
        {"37777", 0, 65535, "", 37777},
        {"0", 0, 65535, "", 0},
        {"-5", -10, 10, "", -5},
        {"99999", 0, 65535, "out of range (0 to 65535)", 0},
        {"-1", 0, 65535, "out of range (0 to 65535)", 0},
        {"99999999999999999999", 0, 65535, "out of range (0 to 65535)", 0},
        {"abc", 0, 65535, "not a whole number", 0},
        {"12abc", 0, 65535, "not a whole number", 0},
        {"1.5", 0, 65535, "not a whole number", 0},
        {" 12", 0, 65535, "not a whole number", 0},
        {"", 0, 65535, "not a whole number", 0},
        {"-", 0, 65535, "not a whole number", 0},
    };
    for (const auto& c : cases) {
        long long v = 0;
        EXPECT_EQ(CommandLine::parseInteger(c.text, c.min, c.max, v), c.why) << c.text;
        // The value is compared only for accepted text; the 0 in the refused rows is filler and
        // promises nothing about the output variable.
        if (*c.why == '\0') {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(CommandLine, RealNumbersAreCheckedForFormAndRange)
{
    // "nan" has to be refused by form, because it compares false with both bounds and a plain
    // range test would let it through. "inf" counts as a number and fails on the range.
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"0.05", ""},
        {"1", ""},
        {"0", ""},
        {"5", "out of range (0 to 1)"},
        {"-0.1", "out of range (0 to 1)"},
        {"x", "not a number"},
        {"nan", "not a number"},
        {"inf", "out of range (0 to 1)"},
        {"", "not a number"},
        {"0.5%", "not a number"},
    };
    for (const auto& c : cases) {
        double v = -1;
        EXPECT_EQ(CommandLine::parseReal(c.text, 0, 1, v), c.why) << c.text;
    }
}

struct Parsed {
    int status = -1;
    uint16_t port = 8800;
    double loss = 0;
    bool quiet = false;
    std::string name = "demo";
    std::string file;
};

Parsed parse(std::vector<std::string> args)
{
    // The options keep references into p, so p is declared before the parser and outlives it.
    Parsed p;
    CommandLine cli("prog", "Does things.");
    cli.port("--port", "the port", p.port);
    cli.real("--loss", "P", "chance of a loss", p.loss, 0, 1);
    cli.flag("--quiet", "say nothing", p.quiet);
    cli.text("--name", "TEXT", "a name", p.name);
    cli.positional("FILE", "a file", p.file);
    // The program name takes the place of argv[0]. It goes in before the pointers are collected,
    // since inserting moves the strings and would leave earlier pointers dangling.
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    p.status = cli.parse(static_cast<int>(argv.size()), argv.data());
    return p;
}

TEST(CommandLine, TakesGoodArgumentsAndRefusesTheRest)
{
    Parsed p = parse({"--port", "37777", "--loss", "0.25", "--quiet", "--name", "cam", "script.txt"});
    EXPECT_EQ(p.status, -1);
    EXPECT_EQ(p.port, 37777);
    // 0.25 is exact in binary, so comparing doubles for equality is sound here.
    EXPECT_EQ(p.loss, 0.25);
    EXPECT_TRUE(p.quiet);
    EXPECT_EQ(p.name, "cam");
    EXPECT_EQ(p.file, "script.txt");

    // The last rows cover shape, not values: an option without its value, an undeclared option,
    // and a second positional where one was declared.
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
             {"--port", "99999"}, {"--port", "abc"}, {"--loss", "5"}, {"--port"}, {"--bogus"}, {"a", "b"}}) {
        Parsed r = parse(bad);
        EXPECT_EQ(r.status, 2) << bad[0];
        EXPECT_EQ(r.port, 8800) << "a refused value is not stored";
    }
    EXPECT_EQ(parse({"--help"}).status, 0);
}

TEST(CommandLine, HelpListsOptionsWithDefaultsAndTheExample)
{
    uint16_t port = 8800;
    double loss = 0.5;
    std::string bind = "127.0.0.1";
    CommandLine cli("prog", "Does things.");
    cli.port("--port", "the port", port);
    cli.real("--loss", "P", "chance of a loss", loss, 0, 1);
    cli.address("--bind", "the address", bind);
    cli.example("prog --port 1");
    const std::string help = cli.helpText();
    EXPECT_NE(help.find("usage: prog [OPTION]...\nDoes things.\n"), std::string::npos) << help;
    EXPECT_NE(help.find("  --port PORT           the port (default 8800)\n"), std::string::npos) << help;
    EXPECT_NE(help.find("--loss P"), std::string::npos) << help;
    EXPECT_NE(help.find("(default 0.5)"), std::string::npos) << help;
    EXPECT_NE(help.find("--bind ADDRESS"), std::string::npos) << help;
    EXPECT_NE(help.find("(default 127.0.0.1)"), std::string::npos) << help;
    EXPECT_NE(help.find("--help"), std::string::npos) << help;
    EXPECT_NE(help.find("Example:\n  prog --port 1\n"), std::string::npos) << help;
}

}  // namespace
