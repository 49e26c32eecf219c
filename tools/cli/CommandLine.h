// The command lines of the tools and the console driver: each option is
// declared once with its help and the variable it fills, then the arguments
// are parsed. `--help` prints the options with their defaults and an
// example, and the program ends with 0; a value an option cannot use ends it
// with 2 and one line that names the option, the value and the reason:
//
//     demo-device: --port 99999: out of range (0 to 65535)
//
// A default is the value the variable holds when the option is declared.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace talvo::cli {

class CommandLine {
public:
    // Why a value is refused, or "" when it is taken.
    using Check = std::function<std::string(const std::string& value)>;

    // purpose: what the program does, one or more lines.
    CommandLine(std::string program, std::string purpose);

    // The example line --help shows (the program's name first).
    void example(std::string line) { m_example = std::move(line); }

    void flag(const std::string& name, const std::string& help, bool& out);
    void text(const std::string& name, const std::string& value, const std::string& help, std::string& out);
    // The first line of the file the option names (a secret kept off the
    // command line); a file that cannot be read or is empty is refused.
    void firstLineOf(const std::string& name, const std::string& help, std::string& out);
    // A dotted IPv4 address.
    void address(const std::string& name, const std::string& help, std::string& out);
    // A port; 0 lets the system pick when zeroAllowed.
    void port(const std::string& name, const std::string& help, uint16_t& out, bool zeroAllowed = true);
    template <class T>
    void integer(const std::string& name, const std::string& value, const std::string& help, T& out, long long min,
                 long long max)
    {
        addInteger(name, value, help, static_cast<long long>(out), min, max,
                   [&out](long long v) { out = static_cast<T>(v); });
    }
    void real(const std::string& name, const std::string& value, const std::string& help, double& out, double min,
              double max);
    // Any other value: `check` takes it (stores it and returns "") or says why
    // not. shownDefault is printed by --help when not empty.
    void custom(const std::string& name, const std::string& value, const std::string& help, Check check,
                const std::string& shownDefault = "");
    // One optional argument that is not an option.
    void positional(const std::string& value, const std::string& help, std::string& out);

    // -1: go on; otherwise the program's exit status (0 after --help, 2 after
    // an argument it refused, with the message on standard error).
    int parse(int argc, char** argv);

    std::string helpText() const;
    // Prints "<program>: <message>" on standard error; returns 1, the status
    // of a program that could not start.
    int fail(const std::string& message) const;
    // The same; returns 2, the status of a refused command line.
    int refuse(const std::string& message) const;

    // The checks behind the declarations, for custom options.
    static std::string parseInteger(const std::string& text, long long min, long long max, long long& out);
    static std::string parseReal(const std::string& text, double min, double max, double& out);
    static bool isIpv4(const std::string& text);

private:
    struct Option {
        std::string name;
        std::string value;  // empty for a flag
        std::string help;
        std::string shownDefault;
        Check take;            // options with a value
        bool* flag = nullptr;  // flags
    };

    void addInteger(const std::string& name, const std::string& value, const std::string& help, long long current,
                    long long min, long long max, std::function<void(long long)> store);

    std::string m_program;
    std::string m_purpose;
    std::string m_example;
    std::vector<Option> m_options;
    std::string m_positionalValue;
    std::string m_positionalHelp;
    std::string* m_positional = nullptr;
};

}  // namespace talvo::cli
