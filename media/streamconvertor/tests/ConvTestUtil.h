// Test recordings and outside judges for the stream converter: recordings in
// the DAV container written by our packager from ffmpeg-made clips, and
// ffprobe's view of converted files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "media/streampackage/StreamPackage.h"
#include "tools/testsupport/TestSupport.h"

namespace sctest {

using Bytes = std::vector<unsigned char>;

inline Bytes fileBytes(const std::string& path)
{
    const std::string s = talvo::test::readFile(path);
    return Bytes(s.begin(), s.end());
}

// ------------------------------------------------------------------ fixtures

// H264B: libx264 with two B-frames (b-pyramid), pictures in decode order.
enum class Video { H264, H265, H264B };

// ffmpeg's MP4 of the B-frame clip, written by its own muxer from the
// encoder's times: the reference for presentation times.
inline std::string bFrameReference(int width, int height, int fps, int seconds)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return talvo::test::mediaFixture("sc_" + size + "_" + std::to_string(seconds) + "_bf2.mp4",
                                     "-f lavfi -i testsrc=size=" + size + ":rate=" + std::to_string(fps) + " -t " +
                                         std::to_string(seconds) + " -pix_fmt yuv420p -c:v libx264 -preset veryfast "
                                         "-bf 2 -g " + std::to_string(fps));
}

// A raw elementary stream made by ffmpeg once per build tree (I and P
// pictures only).
inline std::string videoClip(Video codec, int width, int height, int fps, int seconds)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string src = "-f lavfi -i testsrc=size=" + size + ":rate=" + std::to_string(fps) + " -t " +
                            std::to_string(seconds) + " -pix_fmt yuv420p ";
    const std::string gop = std::to_string(fps);
    if (codec == Video::H264B) {
        // The same packets as the reference MP4, in Annex B form.
        const std::string mp4 = bFrameReference(width, height, fps, seconds);
        if (mp4.empty()) return {};
        return talvo::test::mediaFixture("sc_" + size + "_" + std::to_string(seconds) + "_bf2.h264",
                                         "-i '" + mp4 + "' -c:v copy -bsf:v h264_mp4toannexb -f h264");
    }
    if (codec == Video::H264) {
        return talvo::test::mediaFixture("sc_" + size + "_" + std::to_string(seconds) + ".h264",
                                         src + "-c:v libx264 -preset ultrafast -g " + gop + " -f h264");
    }
    // Without B-frames, like the devices' streams: the converters time frames
    // in the order they arrive.
    return talvo::test::mediaFixture("sc_" + size + "_" + std::to_string(seconds) + "_ip.hevc",
                                     src + "-c:v libx265 -preset ultrafast -x265-params log-level=error:bframes=0:keyint=" +
                                         gop + " -f hevc");
}

// Aac and Mp2 are framed codecs: their frames are cut from an ADTS or MPEG
// audio stream and follow the pictures by time.
enum class Audio { None, Alaw, Ulaw, Pcm8, Pcm16, Aac, Mp2 };

struct AudioKind {
    uint32_t encode;
    int bytesPerSample;
    const char* ffmpegCodec;
    const char* format;
};

inline AudioKind audioKind(Audio a)
{
    switch (a) {
    case Audio::Alaw: return {SG_ENC_G711A, 1, "pcm_alaw", "alaw"};
    case Audio::Ulaw: return {SG_ENC_G711U, 1, "pcm_mulaw", "mulaw"};
    case Audio::Pcm8: return {SG_ENC_PCM8, 1, "pcm_u8", "u8"};
    case Audio::Pcm16: return {SG_ENC_PCM16, 2, "pcm_s16le", "s16le"};
    case Audio::Aac: return {SG_ENC_AAC, 0, "aac -b:a 32k", "adts"};
    case Audio::Mp2: return {SG_ENC_MP2, 0, "mp2 -b:a 64k", "mp2"};
    default: return {0, 0, "", ""};
    }
}

// A 440 Hz tone in the audio kind at rate, seconds long.
inline std::string audioClip(Audio a, int rate, int seconds)
{
    const AudioKind k = audioKind(a);
    return talvo::test::mediaFixture(
        std::string("sc_tone_") + k.format + "_" + std::to_string(rate) + "_" + std::to_string(seconds) + "." +
            k.format,
        "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) + " -t " + std::to_string(seconds) +
            " -c:a " + k.ffmpegCodec + " -f " + k.format);
}

struct Picture {
    Bytes bytes;
    bool key = false;
};

// The pictures of a raw elementary stream, cut at ffprobe's packet positions.
inline std::vector<Picture> pictures(const std::string& path)
{
    const Bytes all = fileBytes(path);
    const auto r = talvo::test::judgeOutput("ffprobe -v error -show_entries packet=pos,flags -of csv=p=0 '" + path +
                                                "'", {path});
    std::vector<std::pair<long long, bool>> marks;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        const auto comma = line.find(',');
        if (comma == std::string::npos || line.compare(0, comma, "N/A") == 0) continue;
        marks.emplace_back(std::stoll(line.substr(0, comma)), line.size() > comma + 1 && line[comma + 1] == 'K');
    }
    std::vector<Picture> out;
    for (size_t i = 0; i < marks.size(); ++i) {
        const long long from = marks[i].first;
        const long long to = i + 1 < marks.size() ? marks[i + 1].first : static_cast<long long>(all.size());
        if (from < 0 || to < from || to > static_cast<long long>(all.size())) return {};
        out.push_back({Bytes(all.begin() + from, all.begin() + to), marks[i].second});
    }
    return out;
}

// One stretch of a recording: the clip's pictures, played `repeat` times.
struct Segment {
    Video codec = Video::H264;
    int width = 320;
    int height = 240;
    int fps = 25;
    int seconds = 2;
    int repeat = 1;
};

struct Recording {
    std::vector<Segment> segments{Segment{}};
    Audio audio = Audio::Alaw;
    int audioRate = 8000;
};

struct RecordingInfo {
    int videoFrames = 0;
    int keyFrames = 0;
    int audioFrames = 0;
    size_t bytes = 0;
    Bytes audio;   // the audio bytes the recording carries, in order
};

// The frames of an ADTS or MPEG audio stream: offsets and lengths.
inline std::vector<std::pair<size_t, size_t>> audioFrames(const Bytes& b, Audio a)
{
    static const int kMp2Rates[4] = {44100, 48000, 32000, 0};
    static const int kMp2Kbps[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    static const int kMp2LowKbps[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t pos = 0; pos + 7 <= b.size();) {
        size_t len = 0;
        if (b[pos] == 0xFF && a == Audio::Aac && (b[pos + 1] & 0xF6) == 0xF0) {
            len = static_cast<size_t>((b[pos + 3] & 3) << 11 | b[pos + 4] << 3 | b[pos + 5] >> 5);
        } else if (b[pos] == 0xFF && a == Audio::Mp2 && (b[pos + 1] & 0xE0) == 0xE0) {
            const bool mpeg1 = (b[pos + 1] & 0x08) != 0;
            const int index = b[pos + 2] >> 4;
            const int kbps = mpeg1 ? kMp2Kbps[index] : kMp2LowKbps[index];
            const int rate = kMp2Rates[b[pos + 2] >> 2 & 3] / (mpeg1 ? 1 : 2);
            if (rate > 0) len = static_cast<size_t>(144 * 1000 * kbps / rate + (b[pos + 2] >> 1 & 1));
        }
        if (len < 7 || pos + len > b.size()) break;
        out.emplace_back(pos, len);
        pos += len;
    }
    return out;
}

inline void appendOutput(SGOutputData* out, void* user)
{
    auto* b = static_cast<Bytes*>(user);
    b->insert(b->end(), out->data, out->data + out->length);
}

// Writes the recording as DAV frames: each video frame followed by 40 ms of
// audio. Empty when a fixture cannot be made (no ffmpeg).
inline Bytes makeRecording(const Recording& rec, RecordingInfo* info = nullptr)
{
    Bytes out;
    RecordingInfo stats;
    SGCreateParam param{};
    param.size = sizeof param;
    param.user = &out;
    param.output = appendOutput;
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_DAV, &param);
    if (h == nullptr) return {};
    SG_CreateHeader(h);
    Bytes audio;
    size_t audioPos = 0;
    const AudioKind kind = audioKind(rec.audio);
    const bool framed = rec.audio == Audio::Aac || rec.audio == Audio::Mp2;
    std::vector<std::pair<size_t, size_t>> framedAudio;
    size_t nextFrame = 0;
    const int samplesPerFrame = rec.audio == Audio::Aac ? 1024 : 1152;
    if (rec.audio != Audio::None) {
        int total = 0;
        for (const Segment& s : rec.segments) total += s.seconds * s.repeat;
        const std::string a = audioClip(rec.audio, rec.audioRate, total + 1);
        if (a.empty()) {
            SG_DestroyHandle(h);
            return {};
        }
        audio = fileBytes(a);
        if (framed) framedAudio = audioFrames(audio, rec.audio);
    }
    uint32_t ms = 0;
    for (const Segment& s : rec.segments) {
        const std::string clip = videoClip(s.codec, s.width, s.height, s.fps, s.seconds);
        const auto pics = clip.empty() ? std::vector<Picture>{} : pictures(clip);
        if (pics.empty()) {
            SG_DestroyHandle(h);
            return {};
        }
        for (int r = 0; r < s.repeat; ++r) {
            for (const Picture& p : pics) {
                SGFrameInfo v{};
                v.size = sizeof v;
                v.data = const_cast<uint8_t*>(p.bytes.data());
                v.length = static_cast<uint32_t>(p.bytes.size());
                v.frame_type = SG_FRAME_VIDEO;
                v.sub_type = p.key ? 0 : 1;
                v.encode_type = s.codec == Video::H265 ? SG_ENC_H265 : SG_ENC_H264_EX;
                v.timestamp = ms;
                v.width = static_cast<uint32_t>(s.width);
                v.height = static_cast<uint32_t>(s.height);
                v.frame_rate = static_cast<uint32_t>(s.fps);
                v.scan_mode = 2;
                SG_InputFrame(h, &v);
                ++stats.videoFrames;
                stats.keyFrames += p.key ? 1 : 0;
                const size_t n = static_cast<size_t>(rec.audioRate / s.fps * kind.bytesPerSample);
                // Framed audio: every frame that starts before the next picture.
                while (framed && nextFrame < framedAudio.size() &&
                       static_cast<double>(nextFrame) * samplesPerFrame / rec.audioRate * 1000 < ms + 1000.0 / s.fps) {
                    const auto [at, len] = framedAudio[nextFrame++];
                    SGFrameInfo a{};
                    a.size = sizeof a;
                    a.data = audio.data() + at;
                    a.length = static_cast<uint32_t>(len);
                    a.frame_type = SG_FRAME_AUDIO;
                    a.encode_type = kind.encode;
                    a.timestamp = ms;
                    a.sample_rate = static_cast<uint32_t>(rec.audioRate);
                    a.bits_per_sample = 16;
                    a.channels = 1;
                    SG_InputFrame(h, &a);
                    stats.audio.insert(stats.audio.end(), a.data, a.data + len);
                    ++stats.audioFrames;
                }
                if (!framed && rec.audio != Audio::None && audioPos + n <= audio.size()) {
                    SGFrameInfo a{};
                    a.size = sizeof a;
                    a.data = audio.data() + audioPos;
                    a.length = static_cast<uint32_t>(n);
                    a.frame_type = SG_FRAME_AUDIO;
                    a.encode_type = kind.encode;
                    a.timestamp = ms;
                    a.sample_rate = static_cast<uint32_t>(rec.audioRate);
                    a.bits_per_sample = rec.audio == Audio::Pcm8 ? 8 : 16;
                    a.channels = 1;
                    SG_InputFrame(h, &a);
                    stats.audio.insert(stats.audio.end(), a.data, a.data + n);
                    audioPos += n;
                    ++stats.audioFrames;
                }
                ms += static_cast<uint32_t>(1000 / s.fps);
            }
        }
    }
    SG_CreateTailer(h);
    SG_DestroyHandle(h);
    stats.bytes = out.size();
    if (info != nullptr) *info = stats;
    return out;
}

inline bool writeBytes(const std::string& path, const Bytes& b)
{
    return talvo::test::writeFile(path, std::string(b.begin(), b.end()));
}

// -------------------------------------------------------------------- judges

struct ProbeFrame {
    char kind = '?';  // 'v' or 'a'
    double pts = -1;
    bool key = false;
};

// What ffprobe or ffmpeg says of a file the converter wrote (the command's
// only input): the converter writes the same bytes from the same recording
// on every run, so the answer is kept by those bytes, and the next run does
// not start the judge again for it. MP4 and ASF files carry the time they
// were written, so no two runs write them alike: their answers are not kept.
inline talvo::test::CommandResult judgeMade(const std::string& command, const std::string& path)
{
    const auto endsWith = [&](std::string_view tail) {
        return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(".mp4") || endsWith(".asf")) return talvo::test::runCommand(command);
    return talvo::test::judgeOutput(command, {path}, talvo::test::JudgeInputs::MadeAlike);
}

// ffmpeg's complaints decoding the whole file: empty when it decodes cleanly.
inline std::string decodeErrors(const std::string& path, const std::string& inputFormat = "")
{
    return judgeMade("ffmpeg -v error -nostdin " + inputFormat + " -i '" + path + "' -f null - 2>&1", path).output;
}

// ffprobe -show_frames: every decoded frame with its time and key flag.
inline std::vector<ProbeFrame> probeFrames(const std::string& path, const std::string& extra = "")
{
    std::vector<ProbeFrame> out;
    const auto r = judgeMade("ffprobe -v error " + extra +
                                 " -show_entries frame=media_type,best_effort_timestamp_time,key_frame "
                                 "-of compact=p=0:nk=0 '" + path + "'",
                             path);
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        ProbeFrame f;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|')) {
            const auto eq = field.find('=');
            if (eq == std::string::npos) continue;
            const std::string k = field.substr(0, eq);
            const std::string v = field.substr(eq + 1);
            if (k == "media_type") f.kind = v == "video" ? 'v' : v == "audio" ? 'a' : '?';
            if (k == "best_effort_timestamp_time" && v != "N/A") f.pts = std::stod(v);
            if (k == "key_frame") f.key = v == "1";
        }
        if (f.kind != '?') out.push_back(f);
    }
    return out;
}

inline std::vector<ProbeFrame> only(const std::vector<ProbeFrame>& all, char kind)
{
    std::vector<ProbeFrame> out;
    for (const auto& f : all) {
        if (f.kind == kind) out.push_back(f);
    }
    return out;
}

inline int countKeys(const std::vector<ProbeFrame>& frames)
{
    int n = 0;
    for (const auto& f : frames) n += f.key ? 1 : 0;
    return n;
}

// True when the times never go back.
inline bool monotonic(const std::vector<ProbeFrame>& frames)
{
    for (size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].pts < frames[i - 1].pts) return false;
    }
    return true;
}

// One ffprobe entry (such as "stream=codec_name" with a stream selector).
inline std::string probeValue(const std::string& path, const std::string& select, const std::string& entry)
{
    auto r = judgeMade("ffprobe -v error " + select + " -show_entries " + entry + " -of default=nw=1:nk=1 '" + path + "'",
                       path);
    // The first line: a program listing may repeat the stream's entries.
    return r.output.substr(0, r.output.find('\n'));
}

inline double duration(const std::string& path)
{
    const std::string v = probeValue(path, "", "format=duration");
    return v.empty() || v == "N/A" ? -1 : std::stod(v);
}

}  // namespace sctest
