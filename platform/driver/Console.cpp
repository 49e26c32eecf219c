/*
 * Reads commands line by line, trims them, skips blank and comment lines, and passes the rest to
 * the driver. Before that, resolveFileNames() puts the file folder in front of relative names. A
 * failed command is counted and the loop goes on, so one failure does not end a script. Output is
 * flushed after each command.
 */
#include "platform/driver/Console.h"

#include <istream>
#include <ostream>

namespace talvo::platform::driver {

namespace {

// Quotes and backslashes get a backslash, so splitCommand() gives back the same word, blanks
// included.
std::string quoted(const std::string& word)
{
    std::string q = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

}  // namespace

std::string resolveFileNames(const std::string& line, const std::string& folder)
{
    if (folder.empty()) return line;
    std::vector<std::string> words = splitCommand(line);
    if (words.size() < 2) return line;
    const std::string& command = words[0];
    size_t last = 1;  // the words that name files: [1, last]
    if (command == "camera") {
        if (words[1] == "none") return line;
        last = words.size() - 1;
    } else if (command != "picture" && command != "frames" && command != "push") {
        return line;
    }
    std::string out = command;
    for (size_t i = 1; i < words.size(); ++i) {
        std::string w = words[i];
        // With the folder "/box", the line camera a.png /b.png becomes camera "/box/a.png"
        // "/b.png". For the other commands only the first word after the name is a file, so later
        // words keep their text.
        if (i <= last && !w.empty() && w[0] != '/') w = folder + "/" + w;
        out += " " + quoted(w);
    }
    return out;
}

int runConsole(std::istream& in, std::ostream& out, Driver& driver, const ConsoleOptions& options)
{
    int failures = 0;
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos) continue;
        size_t end = line.find_last_not_of(" \t\r");
        line = line.substr(start, end - start + 1);
        if (line[0] == '#') continue;
        if (line == "quit" || line == "exit") break;
        out << "> " << line << "\n";
        Outcome o = driver.execute(resolveFileNames(line, options.fileFolder));
        if (!o.ok) {
            ++failures;
            out << "error: " << o.text << "\n";
        } else if (!o.text.empty()) {
            out << o.text;
            if (o.text.back() != '\n') out << "\n";
        }
        if (options.dumpAfterEach && line != "screen") {
            std::string dump = driver.screen();
            out << dump;
            if (!dump.empty() && dump.back() != '\n') out << "\n";
        }
        out.flush();
    }
    return failures;
}

}  // namespace talvo::platform::driver
