/*
 * Turns an H.264 file into the packed frames a demo device sends, and can make such a file with
 * ffmpeg. loadClip() reads the whole file, cuts it into access units at the NAL start codes and
 * feeds them one by one to the stream packager, whose callback collects the bytes of each packed
 * frame. setFrameDate() later changes the date inside one packed frame.
 */
#include "tools/demo-device/DemoClip.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "media/streampackage/StreamPackage.h"
#include "tools/demo-device/DemoRecordServices.h"

namespace talvo::demo {

namespace {

struct Nal {
    std::size_t start;  // offset of its start code
    std::size_t payload;  // offset of the NAL header byte
};

// Lists the NAL units in stream order by searching for 00 00 01.
std::vector<Nal> findNals(const std::string& s)
{
    std::vector<Nal> out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size();
    for (std::size_t i = 0; i + 3 <= n;) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            // A zero just before the three bytes makes a four-byte start code and belongs to this
            // NAL. For 00 00 00 01 67 the match is at 1, so start is 0 and payload is 4.
            std::size_t start = (i > 0 && p[i - 1] == 0) ? i - 1 : i;
            if (!out.empty() && start < out.back().payload) start = i;
            out.push_back({start, i + 3});
            i += 3;
        } else {
            ++i;
        }
    }
    return out;
}

void collect(SGOutputData* out, void* user)
{
    static_cast<std::string*>(user)->append(reinterpret_cast<const char*>(out->data), out->length);
}

}  // namespace

std::vector<std::string> splitAccessUnits(const std::string& stream)
{
    std::vector<std::string> units;
    std::vector<Nal> nals = findNals(stream);
    if (nals.empty()) return units;
    std::size_t unitStart = 0;
    bool haveSlice = false;
    for (const Nal& nal : nals) {
        // A start code at the very end has no header byte to read; its bytes stay in the last
        // unit.
        if (nal.payload >= stream.size()) break;
        const auto* p = reinterpret_cast<const unsigned char*>(stream.data()) + nal.payload;
        int type = p[0] & 0x1F;
        bool slice = type == 1 || type == 5;
        // The slice header opens with the number of its first macroblock, Exp-Golomb coded, where
        // a leading 1 bit means 0. A set top bit therefore marks the first slice of a picture.
        bool firstSlice = slice && nal.payload + 1 < stream.size() && (p[1] & 0x80) != 0;
        // Nothing is cut until the unit holds a slice, so parameter sets stay with the picture
        // they precede: SPS, PPS, IDR, P gives two units, the first with three NALs.
        bool boundary = haveSlice && (firstSlice || type == 6 || type == 7 || type == 8 || type == 9);
        if (boundary && nal.start > unitStart) {
            units.push_back(stream.substr(unitStart, nal.start - unitStart));
            unitStart = nal.start;
            haveSlice = false;
        }
        if (slice) haveSlice = true;
    }
    units.push_back(stream.substr(unitStart));
    return units;
}

bool loadClip(const ClipSource& source, Clip& clip, std::string* error, int64_t startUtc)
{
    clip = Clip{};
    std::ifstream in(source.path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + source.path;
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    clip.elementary = ss.str();
    clip.fps = source.fps == 0 ? 25 : source.fps;
    clip.accessUnits = splitAccessUnits(clip.elementary);
    if (clip.accessUnits.empty()) {
        if (error) *error = "no picture in " + source.path;
        return false;
    }
    std::string out;
    SGCreateParam param{};
    param.size = sizeof param;
    param.user = &out;
    param.output = collect;
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_DAV, &param);
    if (h == nullptr) return false;
    SG_CreateHeader(h);
    uint32_t timestamp = 0;
    int64_t frameNo = 0;
    for (std::string& unit : clip.accessUnits) {
        // These are IDR slices (type 5) with the three non-zero reference values. The explicit
        // length is needed because the text starts with zero bytes.
        bool key = unit.find(std::string("\x00\x00\x01\x65", 4)) != std::string::npos ||
                   unit.find(std::string("\x00\x00\x01\x25", 4)) != std::string::npos ||
                   unit.find(std::string("\x00\x00\x01\x45", 4)) != std::string::npos;
        SGFrameInfo f{};
        f.size = sizeof f;
        f.data = reinterpret_cast<uint8_t*>(unit.data());
        f.length = static_cast<uint32_t>(unit.size());
        f.frame_type = SG_FRAME_VIDEO;
        f.sub_type = key ? 0 : 1;
        f.encode_type = SG_ENC_H264;
        f.timestamp = timestamp;
        // Whole seconds: at 25 frames per second, frames 0-24 carry startUtc and frame 25 the next
        // second.
        f.dav_time = startUtc != 0 ? packDemoTime(startUtc + frameNo / clip.fps) : 0x5A000000u;
        f.width = source.width;
        f.height = source.height;
        f.frame_rate = clip.fps;
        // The callback appends, so without this a frame would also hold the output of the calls
        // before it.
        out.clear();
        if (SG_InputFrame(h, &f) != SG_OK || out.empty()) {
            SG_DestroyHandle(h);
            if (error) *error = "packager refused a frame";
            clip = Clip{};
            return false;
        }
        clip.containerFrames.push_back(out);
        // Whole milliseconds: 40 at 25 frames per second, 33 at 30.
        timestamp += 1000 / clip.fps;
        ++frameNo;
    }
    SG_CreateTailer(h);
    SG_DestroyHandle(h);
    return true;
}

bool setFrameDate(std::string& frame, uint32_t davTime)
{
    // Frame header: magic 4, kinds 4, sequence 4, length 4, date 4 (at 16),
    // time stamp 2, extension length 1, then the sum of bytes 0-22 (at 23).
    constexpr std::size_t kHeader = 24;
    if (frame.size() < kHeader) return false;
    // The date is stored low byte first: 0x12345678 becomes 78 56 34 12. It must be in place
    // before the sum, which covers these bytes.
    for (int i = 0; i < 4; ++i) frame[16 + static_cast<std::size_t>(i)] = static_cast<char>((davTime >> (8 * i)) & 0xFF);
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < kHeader; ++i) sum += static_cast<uint8_t>(frame[i]);
    frame[kHeader - 1] = static_cast<char>(sum & 0xFF);
    return true;
}

bool makeClip(const std::string& path, uint32_t width, uint32_t height, uint32_t fps, uint32_t frames)
{
    struct stat st{};
    // A file that is not empty is kept as it is; its size and rate are not compared with the
    // arguments.
    if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
    // Writing under a name with the process id and renaming at the end keeps a half-written clip
    // from appearing at `path`.
    std::string tmp = path + ".tmp." + std::to_string(::getpid()) + ".h264";
    char cmd[1024];
    // The key frame interval is set to `fps`, so a key frame comes at least once a second, and -bf
    // 0 turns B-frames off.
    std::snprintf(cmd, sizeof cmd,
                  "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=size=%ux%u:rate=%u "
                  "-frames:v %u -c:v libx264 -pix_fmt yuv420p -g %u -bf 0 -f h264 '%s'",
                  width, height, fps, frames, fps, tmp.c_str());
    int rc = std::system(cmd);
    if (rc != 0 || ::stat(tmp.c_str(), &st) != 0 || st.st_size == 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace talvo::demo
