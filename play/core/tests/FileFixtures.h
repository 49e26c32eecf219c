// Recorded files for the file-playback tests: the fixture pictures packed into
// the maker's container with chosen dates, and short clips in standard
// containers made by ffmpeg with ffprobe's figures for them.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "play/core/tests/StreamFixtures.h"

namespace pctest {

// A date of the container's packed form (years from 2000).
constexpr uint32_t packDate(int year, int month, int day, int hour, int minute, int second)
{
    return (uint32_t(year - 2000) << 26) | (uint32_t(month) << 22) | (uint32_t(day) << 17) | (uint32_t(hour) << 12) |
           (uint32_t(minute) << 6) | uint32_t(second);
}

// The fixture pictures (25 per second, a key picture every 25) packed into the
// container; dateOf(i, count) gives picture i's date. Empty without ffmpeg.
inline Bytes datedContainer(const std::function<uint32_t(size_t, size_t)>& dateOf)
{
    const std::string video = talvo::test::mediaFixture(
        "pc_video_320x240.h264", "-f lavfi -i testsrc2=size=320x240:rate=25 -t 4 -c:v libx264 -preset ultrafast "
                                 "-g 25 -bf 0 -pix_fmt yuv420p -f h264");
    if (video.empty()) return {};
    const std::vector<Picture> pictures = cutPictures(readBytes(video));
    Bytes out;
    SG_HANDLE packer = containerPacker(out);
    Bytes file = out;
    for (size_t i = 0; i < pictures.size(); ++i) {
        SGFrameInfo f = pictureFrame(pictures[i], i, dateOf(i, pictures.size()));
        const Bytes frame = package(packer, f, out);
        file.insert(file.end(), frame.begin(), frame.end());
    }
    SG_DestroyHandle(packer);
    return file;
}

// Dates 2020-01-01 00:00:00 for the first half and up to 01:00:00 for the last
// picture: a span of exactly one hour.
inline uint32_t oneHourDate(size_t i, size_t count)
{
    constexpr int kRate = 25;
    const int n = int(i), last = int(count) - 1;
    const int second = n <= last / 2 ? n / kRate : 3600 - (last - n + kRate - 1) / kRate;
    return packDate(2020, 1, 1, second / 3600, second / 60 % 60, second % 60);
}

// What ffprobe says of a file's first video stream.
struct Probe {
    double duration = 0;  // seconds
    long frames = 0;
    double rate = 0;      // frames per second
};

inline Probe probe(const std::string& path)
{
    Probe p;
    const auto r = talvo::test::judgeOutput(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
        "stream=nb_read_frames,r_frame_rate:format=duration -of default=noprint_wrappers=1 '" +
            path + "'",
        {path});
    for (size_t at = 0; at < r.output.size();) {
        const size_t nl = r.output.find('\n', at);
        const std::string line = r.output.substr(at, nl - at);
        at = nl == std::string::npos ? r.output.size() : nl + 1;
        int num = 0, den = 1;
        if (line.rfind("duration=", 0) == 0) p.duration = std::atof(line.c_str() + 9);
        if (line.rfind("nb_read_frames=", 0) == 0) p.frames = std::atol(line.c_str() + 15);
        if (std::sscanf(line.c_str(), "r_frame_rate=%d/%d", &num, &den) == 2 && den) p.rate = double(num) / den;
    }
    return p;
}

}  // namespace pctest
