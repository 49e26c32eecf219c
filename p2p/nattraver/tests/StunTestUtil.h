// Helpers of the STUN and ICE tests: sockets, hex texts and the outside
// judges (python3 with aioice, tshark).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/testsupport/TestSupport.h"

namespace stuntest {

// A UDP socket bound to 127.0.0.1:port (0: any); port receives the port.
inline int udpSocket(uint16_t& port, const char* ip = "0.0.0.0")
{
    // The ip must be numeric IPv4 text. With the default, the socket listens on every local
    // interface. The caller owns the returned descriptor and closes it.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Port 0 lets the kernel choose, so the number actually bound has to be read back for the
    // caller.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// Writes two lower-case digits per byte, high half first: 0x2a gives "2a".
inline std::string hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

inline std::vector<uint8_t> unhex(const std::string& text)
{
    std::vector<uint8_t> out;
    // Pairs are read until one starts with a non-hex character, so "0a1b\r\n" gives 0a 1b. A
    // single left-over character is ignored.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        if (!isxdigit(static_cast<unsigned char>(text[i]))) break;
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}


// Runs a python script (written to a temporary file) with arguments.
inline talvo::test::CommandResult runPython(const std::string& script, const std::vector<std::string>& args)
{
    talvo::test::TempDir dir("stunpy");
    talvo::test::writeFile(dir.file("s.py"), script);
    std::string command = talvo::test::python3() + " " + dir.file("s.py");
    for (const std::string& a : args) command += " " + a;
    return talvo::test::runCommand(command, true);
}

// tshark's fields of one UDP datagram (port 3478 both ways) holding bytes.
inline talvo::test::CommandResult tsharkFields(const std::vector<uint8_t>& bytes, const std::string& fields)
{
    talvo::test::TempDir dir("stunpcap");
    // text2pcap reads an offset followed by bytes. The bytes 00 01 become "000000 00 01", and the
    // one offset keeps them in one packet.
    std::string dump = "000000";
    for (uint8_t b : bytes) {
        // Room for a space, two digits and the terminator.
        char h[4];
        std::snprintf(h, sizeof h, " %02x", b);
        dump += h;
    }
    talvo::test::writeFile(dir.file("d.txt"), dump + "\n");
    auto made = talvo::test::runCommand("text2pcap -q -u 3478,3478 " + dir.file("d.txt") + " " + dir.file("d.pcap"),
                                        true);
    // A failed conversion is returned as it is, so the caller sees its status instead of one from
    // tshark.
    if (made.status != 0) return made;
    std::string command = "tshark -r " + dir.file("d.pcap") + " -T fields -E separator=/t";
    size_t start = 0;
    // Turns the comma list into repeated options: "a,b" adds " -e a -e b". The last name has no
    // comma after it and ends the loop.
    while (start <= fields.size()) {
        const size_t comma = fields.find(',', start);
        command += " -e " + fields.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Dropping stderr leaves only the tab-separated fields in the output.
    return talvo::test::runCommand(command + " 2>/dev/null");
}

}  // namespace stuntest
