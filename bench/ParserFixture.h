// The 1080p stream of the parser benchmarks, made once with ffmpeg (20 s of
// 1080p at 25 fps, H.264 at 8 Mbit/s) in /tmp/talvo-bench-parser: as raw
// H.264, wrapped picture by picture in container frames, and as an MPEG-TS
// made by ffmpeg.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ContainerFrame.h"
#include "media/streamparser/HeaderDiagnostics.h"
#include "media/streamparser/StreamParser.h"

namespace talvo::bench {

using Bytes = std::vector<unsigned char>;

inline const char* const kWorkDir = "/tmp/talvo-bench-parser";

inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    return Bytes(s.begin(), s.end());
}

inline bool run(const std::string& cmd)
{
    return std::system(cmd.c_str()) == 0;
}

inline std::string rawPath()
{
    return std::string(kWorkDir) + "/1080p.h264";
}

inline const Bytes& rawStream()
{
    static const Bytes data = [] {
        const std::string path = rawPath();
        std::ifstream probe(path);
        if (!probe.good()) {
            run(std::string("mkdir -p ") + kWorkDir);
            run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 20 "
                "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -b:v 8M -g 50 -f h264 " + path);
            run("ffmpeg -hide_banner -loglevel error -y -i " + path + " -c copy -f mpegts " + kWorkDir + "/1080p.ts");
            run("ffmpeg -hide_banner -loglevel error -y -i " + path + " -frames:v 1 -c copy -f mpegts " + kWorkDir +
                "/one.ts");
        }
        return readFile(path);
    }();
    return data;
}

// Calls picture(frame) for each picture of the raw stream, in order, while it
// returns true.
template <typename F>
void forEachPicture(F picture)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    Bytes raw = rawStream();
    SP_HANDLE h = SP_CreateStreamParser(0);
    SP_ParseData(h, raw.data(), static_cast<int>(raw.size()));
    SP_FRAME_INFO f;
    while (SP_GetOneFrame(h, &f) == 0 && picture(f)) {
    }
    SP_Destroy(h);
}

// The raw pictures, each wrapped in a container frame.
inline const Bytes& containerStream()
{
    static const Bytes data = [] {
        Bytes out;
        uint32_t seq = 0;
        forEachPicture([&](const SP_FRAME_INFO& f) {
            appendContainerFrame(out, ++seq, f.nSubType == 0, f.pFrameBody, f.nFrameBodyLength);
            return true;
        });
        return out;
    }();
    return data;
}

// The raw stream as ffmpeg puts it into a transport stream.
inline const Bytes& tsStream()
{
    static const Bytes data = [] {
        (void)rawStream();
        return readFile(std::string(kWorkDir) + "/1080p.ts");
    }();
    return data;
}

}  // namespace talvo::bench
