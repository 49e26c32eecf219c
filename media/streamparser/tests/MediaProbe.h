// ffprobe's view of a media file: packets per stream kind, and the pieces of
// a raw elementary stream cut at ffprobe's packet positions.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "media/streamparser/tests/QXAVBuilder.h"
#include "tools/testsupport/TestSupport.h"

namespace sptest {

// Runs ffprobe on a media file and turns its packet lines into records, giving tests an
// independent account to hold the parser against. probePackets does the reading, only narrows the
// list to one kind, and cutElementary uses the positions to slice the file's bytes into pictures.
// annexBUnits works on bytes alone and splits them at start codes. Nothing is kept between calls.
struct ProbePacket {
    char kind = '?';  // 'v' video, 'a' audio
    long long pts = -1;
    long long pos = -1;
    size_t size = 0;
    bool key = false;
};

inline std::vector<ProbePacket> probePackets(const std::string& path)
{
    std::vector<ProbePacket> out;
    const auto r = talvo::test::judgeOutput(
        "ffprobe -v error -show_entries packet=codec_type,pts,pos,size,flags "
        "-of compact=p=0:nk=0 '" +
            path + "'",
        {path});
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        ProbePacket p;
        std::istringstream fields(line);
        std::string f;
        // nk=0 keeps the key names, so a line reads like codec_type=video|pts=0|size=512. Fields
        // are told by name, their order does not matter, and a piece without '=' is skipped.
        while (std::getline(fields, f, '|')) {
            const auto eq = f.find('=');
            if (eq == std::string::npos) {
                continue;
            }
            const std::string k = f.substr(0, eq);
            const std::string v = f.substr(eq + 1);
            if (k == "codec_type") {
                p.kind = v == "video" ? 'v' : v == "audio" ? 'a' : '?';
            } else if (k == "pts") {
                // std::stoll would throw on ffprobe's N/A, so an unknown time becomes -1.
                p.pts = v == "N/A" ? -1 : std::stoll(v);
            } else if (k == "pos") {
                p.pos = v == "N/A" ? -1 : std::stoll(v);
            } else if (k == "size") {
                p.size = static_cast<size_t>(std::stoull(v));
            } else if (k == "flags") {
                p.key = !v.empty() && v[0] == 'K';
            }
        }
        if (p.kind != '?') {
            out.push_back(p);
        }
    }
    return out;
}

inline std::vector<ProbePacket> only(const std::vector<ProbePacket>& all, char kind)
{
    std::vector<ProbePacket> out;
    for (const auto& p : all) {
        if (p.kind == kind) {
            out.push_back(p);
        }
    }
    return out;
}

inline Bytes fileBytes(const std::string& path)
{
    const std::string s = talvo::test::readFile(path);
    return Bytes(s.begin(), s.end());
}

// The pictures of a raw elementary stream, cut where ffprobe's packets begin.
struct EsPicture {
    Bytes bytes;
    bool key = false;
};

inline std::vector<EsPicture> cutElementary(const std::string& path)
{
    const Bytes all = fileBytes(path);
    const auto packets = probePackets(path);
    std::vector<EsPicture> out;
    for (size_t i = 0; i < packets.size(); ++i) {
        const long long from = packets[i].pos;
        const long long to = i + 1 < packets.size() ? packets[i + 1].pos : static_cast<long long>(all.size());
        // An unknown position (-1) or one that runs backwards empties the whole result, since a
        // partial list would shift the picture indexes. Positions 0, 500 and 900 in a 1200-byte
        // file give pieces of 500, 400 and 300 bytes.
        if (from < 0 || to < from || to > static_cast<long long>(all.size())) {
            return {};
        }
        EsPicture p;
        p.bytes.assign(all.begin() + from, all.begin() + to);
        p.key = packets[i].key;
        out.push_back(std::move(p));
    }
    return out;
}

// The units of an Annex B stream without their start codes; zero bytes in
// front of a start code belong to it, not to the unit before.
inline std::vector<Bytes> annexBUnits(const Bytes& b)
{
    std::vector<Bytes> out;
    size_t i = 0;
    size_t start = std::string::npos;
    while (i + 3 <= b.size()) {
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
            if (start != std::string::npos) {
                size_t end = i;
                // In 00 00 00 01 67 42 00 00 00 01 68 the second match is at index 7; stepping
                // back over the zero at 6 leaves 67 42 as the first unit.
                while (end > start && b[end - 1] == 0) {
                    --end;
                }
                out.emplace_back(b.begin() + static_cast<long>(start), b.begin() + static_cast<long>(end));
            }
            i += 3;
            start = i;
            continue;
        }
        ++i;
    }
    // The last unit runs to the end of the data and keeps its trailing zeros. A start code with
    // nothing behind it adds no unit here.
    if (start != std::string::npos && start < b.size()) {
        out.emplace_back(b.begin() + static_cast<long>(start), b.end());
    }
    return out;
}

}  // namespace sptest
