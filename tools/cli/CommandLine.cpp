/*
 * Reads a tool's arguments into variables the caller owns and builds the matching help text.
 * Options are registered first; those with a value go through custom, which stores a check that
 * both validates the text and writes the result. parse then walks the arguments and runs these
 * checks, where an empty string means success and other text is the reason for refusal. The
 * options hold references to the caller's variables, so these must outlive parse.
 */
#include "tools/cli/CommandLine.h"

#include <arpa/inet.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace talvo::cli {

namespace {

constexpr std::size_t kHelpColumn = 24;

// For display only: %g keeps six significant digits, so 0.5 stays "0.5" but 1234567 prints as
// 1.23457e+06.
std::string formatReal(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

CommandLine::CommandLine(std::string program, std::string purpose)
    : m_program(std::move(program)),
      m_purpose(std::move(purpose))
{}

// Returns the reason for refusal, or an empty string on success. out is written on success alone.
std::string CommandLine::parseInteger(const std::string& text, long long min, long long max, long long& out)
{
    const char* s = text.c_str();
    // strtoll skips leading blanks, so " 5" would pass without this look at the first character.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-' || s[0] == '+'))
        return "not a whole number";
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (end == s || *end != '\0') return "not a whole number";
    // On overflow strtoll returns the nearest limit, which could lie within min and max, so errno
    // has to be checked as well.
    if (errno == ERANGE || v < min || v > max)
        return "out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")";
    out = v;
    return "";
}

std::string CommandLine::parseReal(const std::string& text, double min, double max, double& out)
{
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = text.empty() ? 0 : std::strtod(s, &end);
    // The empty case is tested first because end is still null then. NaN needs its own test, since
    // it compares false with both bounds and would pass as in range.
    if (text.empty() || end == s || *end != '\0' || std::isnan(v) || std::isspace(static_cast<unsigned char>(s[0])))
        return "not a number";
    if (errno == ERANGE || std::isinf(v) || v < min || v > max)
        return "out of range (" + formatReal(min) + " to " + formatReal(max) + ")";
    out = v;
    return "";
}

// inet_pton wants four decimal parts, so a short form such as "10.1" is refused.
bool CommandLine::isIpv4(const std::string& text)
{
    in_addr a{};
    return ::inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// parse can only turn the flag on, so the caller sets its starting value.
void CommandLine::flag(const std::string& name, const std::string& help, bool& out)
{
    Option o;
    o.name = name;
    o.help = help;
    o.flag = &out;
    m_options.push_back(std::move(o));
}

void CommandLine::text(const std::string& name, const std::string& value, const std::string& help, std::string& out)
{
    // The variable's present value is copied as the default shown in the help, so it must be set
    // before registering.
    custom(
        name, value, help,
        [&out](const std::string& v) {
            out = v;
            return std::string();
        },
        out);
}

void CommandLine::firstLineOf(const std::string& name, const std::string& help, std::string& out)
{
    // No default is passed, so the help shows none. An empty file is refused, but out has been
    // cleared by then; a file with a blank first line is accepted.
    custom(name, "PATH", help, [&out](const std::string& v) {
        std::ifstream in(v);
        if (!in) return std::string("cannot read the file: ") + std::strerror(errno);
        if (!std::getline(in, out)) return std::string("the file is empty");
        return std::string();
    });
}

void CommandLine::address(const std::string& name, const std::string& help, std::string& out)
{
    custom(
        name, "ADDRESS", help,
        [&out](const std::string& v) {
            if (!isIpv4(v)) return std::string("not an IPv4 address");
            out = v;
            return std::string();
        },
        out);
}

void CommandLine::port(const std::string& name, const std::string& help, uint16_t& out, bool zeroAllowed)
{
    // The range check comes before the cast, so the value fits 16 bits.
    addInteger(name, "PORT", help, out, zeroAllowed ? 0 : 1, 65535,
               [&out](long long v) { out = static_cast<uint16_t>(v); });
}

void CommandLine::addInteger(const std::string& name, const std::string& value, const std::string& help,
                             long long current, long long min, long long max, std::function<void(long long)> store)
{
    custom(
        name, value, help,
        [min, max, store = std::move(store)](const std::string& v) {
            long long n = 0;
            std::string why = parseInteger(v, min, max, n);
            if (why.empty()) store(n);
            return why;
        },
        std::to_string(current));
}

void CommandLine::real(const std::string& name, const std::string& value, const std::string& help, double& out,
                       double min, double max)
{
    custom(
        name, value, help,
        [&out, min, max](const std::string& v) {
            double d = 0;
            std::string why = parseReal(v, min, max, d);
            if (why.empty()) out = d;
            return why;
        },
        formatReal(out));
}

void CommandLine::custom(const std::string& name, const std::string& value, const std::string& help, Check check,
                         const std::string& shownDefault)
{
    Option o;
    o.name = name;
    o.value = value;
    o.help = help;
    o.shownDefault = shownDefault;
    o.take = std::move(check);
    m_options.push_back(std::move(o));
}

void CommandLine::positional(const std::string& value, const std::string& help, std::string& out)
{
    m_positionalValue = value;
    m_positionalHelp = help;
    m_positional = &out;
}

// Returns 2 for a wrong command line, whereas fail returns 1 for other errors; both serve as exit
// codes.
int CommandLine::refuse(const std::string& message) const
{
    std::fprintf(stderr, "%s: %s\n", m_program.c_str(), message.c_str());
    return 2;
}

int CommandLine::fail(const std::string& message) const
{
    std::fprintf(stderr, "%s: %s\n", m_program.c_str(), message.c_str());
    return 1;
}

// Returns -1 when the tool should go on, otherwise its exit code: 0 after help, 2 after a refusal.
// Values stored before a refusal stay stored.
int CommandLine::parse(int argc, char** argv)
{
    bool positionalTaken = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(helpText().c_str(), stdout);
            std::fflush(stdout);
            return 0;
        }
        const Option* option = nullptr;
        // The loop has no break, so of two options with the same name the later one wins.
        for (const Option& o : m_options)
            if (o.name == arg) option = &o;
        if (option == nullptr) {
            if (m_positional != nullptr && !positionalTaken && (arg.empty() || arg[0] != '-')) {
                *m_positional = arg;
                positionalTaken = true;
                continue;
            }
            if (!arg.empty() && arg[0] == '-') return refuse("unknown option " + arg + " (see --help)");
            return refuse("unexpected argument '" + arg + "' (see --help)");
        }
        if (option->flag != nullptr) {
            *option->flag = true;
            continue;
        }
        if (i + 1 >= argc) return refuse(arg + ": needs a value (" + option->value + ")");
        // The next argument is taken as it stands, even with a leading dash, so negative numbers
        // work.
        const std::string value = argv[++i];
        const std::string why = option->take(value);
        if (!why.empty()) return refuse(arg + " " + (value.empty() ? "''" : value) + ": " + why);
    }
    return -1;
}

std::string CommandLine::helpText() const
{
    std::string text = "usage: " + m_program + " [OPTION]...";
    if (m_positional != nullptr) text += " [" + m_positionalValue + "]";
    text += "\n" + m_purpose;
    if (!m_purpose.empty() && m_purpose.back() != '\n') text += "\n";
    auto line = [&text](std::string left, const std::string& help) {
        left = "  " + left;
        // A left part of 23 or more characters, indent included, gets its own line. This keeps at
        // least two blanks before the help column at 24.
        if (left.size() + 1 >= kHelpColumn) {
            text += left + "\n";
            left.clear();
        }
        left.resize(kHelpColumn, ' ');
        text += left + help + "\n";
    };
    text += "\n";
    if (m_positional != nullptr) {
        text += "Arguments:\n";
        line(m_positionalValue, m_positionalHelp);
        text += "\n";
    }
    text += "Options:\n";
    for (const Option& o : m_options) {
        std::string help = o.help;
        if (!o.shownDefault.empty()) help += " (default " + o.shownDefault + ")";
        line(o.value.empty() ? o.name : o.name + " " + o.value, help);
    }
    line("--help", "print this help and exit");
    if (!m_example.empty()) text += "\nExample:\n  " + m_example + "\n";
    return text;
}

}  // namespace talvo::cli
