#include "platform/driver/Console.h"

#include <istream>
#include <ostream>

namespace talvo::platform::driver {

int runConsole(std::istream& in, std::ostream& out, Driver& driver)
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
        Outcome o = driver.execute(line);
        if (!o.ok) {
            ++failures;
            out << "error: " << o.text << "\n";
        } else if (!o.text.empty()) {
            out << o.text;
            if (o.text.back() != '\n') out << "\n";
        }
        out.flush();
    }
    return failures;
}

}  // namespace talvo::platform::driver
