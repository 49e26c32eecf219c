// Recordings in the DAV container converted into every target and judged by
// ffprobe, ffmpeg and faad.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <utility>

#include "media/streamconvertor/StreamConvertor.h"
#include "media/streamconvertor/tests/ConvTestUtil.h"
#include "tools/testsupport/TestSupport.h"

using namespace sctest;
using namespace Talvo::StreamConvertor;
using talvo::test::runCommand;

namespace {

bool haveTools()
{
    return talvo::test::haveProgram("ffmpeg") && talvo::test::haveProgram("ffprobe");
}

// Share of a decoded track's energy at 440 Hz (Goertzel over 0.5 s blocks);
// near 1 for the test tone, near 0 for noise or silence.
double toneShare(const std::string& path, const std::string& map)
{
    const std::string pcm =
        judgeMade("ffmpeg -v error -nostdin -i '" + path + "' -map " + map + " -ac 1 -ar 8000 -f s16le -", path).output;
    const Bytes b(pcm.begin(), pcm.end());
    const size_t n = b.size() / 2;
    if (n < 8000) return 0;
    // Skip the first half second (encoder start-up) and use the next second.
    const size_t from = 4000;
    const size_t count = std::min<size_t>(8000, n - from);
    double total = 0;
    const double w = 2 * M_PI * 440.0 / 8000.0;
    double s1 = 0;
    double s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto x = static_cast<double>(static_cast<int16_t>(b[2 * (from + i)] | (b[2 * (from + i) + 1] << 8)));
        total += x * x;
        const double s = x + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    return total > 0 ? 2 * power / (static_cast<double>(count) * total) : 0;
}

// Runs a FileToFile conversion to the end.
bool convertFile(const char* target, const std::string& src, const std::string& dst, long long* fileCount = nullptr,
                 long long mode = 0)
{
    auto c = Talvo::Component::createComponentObject<IFileToFile>("UNKNOWN", target);
    if (!c || !c->open(src.c_str(), dst.c_str())) return false;
    c->setParam("convertmode", mode);
    if (!c->startTransform(ErrorCallback())) return false;
    unsigned p = 0;
    for (int i = 0; i < 6000 && p != 100; ++i) {
        c->getProcess(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (p != 100) return false;
    if (fileCount != nullptr) c->getParam("filecount", *fileCount);
    return true;
}

// Pushes the recording through a StreamToFile component in blocks.
bool convertStreamToFile(const char* target, const Bytes& rec, const std::string& dst, size_t block = 7000)
{
    auto c = Talvo::Component::createComponentObject<IStreamToFile>("UNKNOWN", target);
    if (!c || !c->open(dst.c_str())) return false;
    for (size_t at = 0; at < rec.size(); at += block) {
        if (!c->put(rec.data() + at, static_cast<unsigned>(std::min(block, rec.size() - at)))) return false;
    }
    return c->close();
}

// Pushes the recording through a StreamToStream component and collects.
Bytes convertStream(const char* target, const Bytes& rec, size_t block = 5000)
{
    auto c = Talvo::Component::createComponentObject<IStreamToStream>("UNKNOWN", target);
    Bytes out;
    if (!c) return out;
    for (size_t at = 0; at < rec.size(); at += block) {
        EXPECT_TRUE(c->put(rec.data() + at, static_cast<unsigned>(std::min(block, rec.size() - at))));
        DataPtr d;
        if (c->get(d)) {
            const auto* p = static_cast<const unsigned char*>(d->getBuffer());
            out.insert(out.end(), p, p + d->getLen());
        }
    }
    return out;
}

struct AudioCase {
    const char* name;
    Audio audio;
    int rate;
};

const AudioCase kAudioCases[] = {
    {"alaw", Audio::Alaw, 8000},
    {"ulaw", Audio::Ulaw, 8000},
    {"pcm8", Audio::Pcm8, 8000},
    {"pcm16", Audio::Pcm16, 16000},
};

class ConvertAudio : public ::testing::TestWithParam<AudioCase> {
protected:
    void SetUp() override
    {
        if (!haveTools()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
        initStreamConvertorComponentLibrary();
        Recording r;
        r.audio = GetParam().audio;
        r.audioRate = GetParam().rate;
        rec = makeRecording(r, &info);
        ASSERT_FALSE(rec.empty());
        src = dir.file("in.dav");
        ASSERT_TRUE(writeBytes(src, rec));
    }
    talvo::test::TempDir dir{"sc_convert"};
    Bytes rec;
    RecordingInfo info;
    std::string src;
};

std::string caseName(const ::testing::TestParamInfo<AudioCase>& i)
{
    return i.param.name;
}

}  // namespace

TEST_P(ConvertAudio, Mp4WithAacHasEveryFrameAndTheTone)
{
    const std::string out = dir.file("out.mp4");
    long long files = 0;
    ASSERT_TRUE(convertFile("MP4", src, out, &files));
    EXPECT_EQ(files, 1);
    const auto frames = probeFrames(out);
    const auto video = only(frames, 'v');
    EXPECT_EQ(static_cast<int>(video.size()), info.videoFrames);
    EXPECT_EQ(countKeys(video), info.keyFrames);
    EXPECT_TRUE(monotonic(video));
    EXPECT_EQ(probeValue(out, "-select_streams a", "stream=codec_name"), "aac");
    EXPECT_EQ(probeValue(out, "-select_streams a", "stream=sample_rate"), std::to_string(GetParam().rate));
    EXPECT_GT(only(frames, 'a').size(), 10u);
    EXPECT_NEAR(duration(out), info.videoFrames / 25.0, 0.2);
    EXPECT_EQ(decodeErrors(out), "");
    EXPECT_GT(toneShare(out, "0:a"), 0.8);
    if (talvo::test::haveProgram("faad")) {
        // faad reads the AAC frames as an ADTS stream copied out of the file.
        const std::string adts = dir.file("out.aac");
        runCommand("ffmpeg -v error -nostdin -y -i '" + out + "' -map 0:a -c copy -f adts '" + adts + "'");
        const auto r = runCommand("faad -q -o '" + dir.file("faad.wav") + "' '" + adts + "'", true);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_GT(fileBytes(dir.file("faad.wav")).size(), 44u + 8000u);
        EXPECT_GT(toneShare(dir.file("faad.wav"), "0:a"), 0.8);
    }
}

// ---------------------------------------------------------------- audio packets

// The index of the first 16-bit sample whose magnitude passes 1000, or the
// sample count.
size_t firstLoudSample(const Bytes& pcm)
{
    for (size_t i = 0; i + 1 < pcm.size(); i += 2)
        if (std::abs(int(int16_t(pcm[i] | pcm[i + 1] << 8))) > 1000) return i / 2;
    return pcm.size() / 2;
}

struct AudioPacket {
    double dts = 0;
    double pts = 0;
    double duration = 0;
};

// ffprobe -show_packets of the audio stream.
std::vector<AudioPacket> audioPackets(const std::string& path)
{
    const auto r = runCommand("ffprobe -v error -select_streams a -show_entries packet=pts_time,dts_time,duration_time "
                              "-of csv=p=0 '" + path + "'");
    std::vector<AudioPacket> out;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        AudioPacket a;
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf", &a.pts, &a.dts, &a.duration) == 3) out.push_back(a);
    }
    return out;
}

struct SourceCase {
    const char* name;
    Audio audio;
    int rate;
    const char* ffmpegInput;   // how ffmpeg reads the recording's audio bytes
    const char* ffmpegCodec;   // what ffmpeg's conversion does with them
};

const SourceCase kSourceCases[] = {
    {"alaw", Audio::Alaw, 8000, "-f alaw -ar 8000 -ac 1", "aac"},
    {"ulaw", Audio::Ulaw, 8000, "-f mulaw -ar 8000 -ac 1", "aac"},
    {"aac", Audio::Aac, 8000, "-f aac", "copy"},
};

// A recording of the case's audio converted by us into `ours`, and by
// ffmpeg from the same pictures and audio bytes into `theirs`.
void convertBoth(const SourceCase& c, const talvo::test::TempDir& dir, const std::string& ours,
                 const std::string& theirs)
{
    Recording r;
    r.audio = c.audio;
    r.audioRate = c.rate;
    RecordingInfo info;
    const Bytes rec = makeRecording(r, &info);
    ASSERT_FALSE(rec.empty());
    ASSERT_FALSE(info.audio.empty());
    const std::string src = dir.file("in.dav");
    const std::string audio = dir.file("audio.bin");
    ASSERT_TRUE(writeBytes(src, rec));
    ASSERT_TRUE(writeBytes(audio, info.audio));
    ASSERT_TRUE(convertFile("MP4", src, ours));
    const Segment seg;
    const std::string video = videoClip(seg.codec, seg.width, seg.height, seg.fps, seg.seconds);
    const auto made = runCommand("ffmpeg -v error -nostdin -y -f h264 -r 25 -i '" + video + "' " + c.ffmpegInput +
                                     " -i '" + audio + "' -map 0:v -map 1:a -c:v copy -c:a " + c.ffmpegCodec + " '" +
                                     theirs + "'",
                                 true);
    ASSERT_EQ(made.status, 0) << made.output;
}

// The case's recording converted by us and by ffmpeg.
class Mp4AudioPackets : public ::testing::TestWithParam<SourceCase> {
protected:
    void SetUp() override
    {
        if (!haveTools()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
        initStreamConvertorComponentLibrary();
        ASSERT_NO_FATAL_FAILURE(convertBoth(GetParam(), dir, ours, theirs));
    }
    talvo::test::TempDir dir{"sc_packets"};
    const std::string ours = dir.file("ours.mp4"), theirs = dir.file("ffmpeg.mp4");
};

// Every audio sample of the recording reaches the MP4: as many AAC frames,
// of the same durations and spacing, as ffmpeg's conversion of the same
// pictures and samples.
TEST_P(Mp4AudioPackets, MatchFfmpegsConversion)
{
    const SourceCase& c = GetParam();
    const auto a = audioPackets(ours), b = audioPackets(theirs);
    ASSERT_FALSE(b.empty());
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(a[i].dts - a[0].dts, b[i].dts - b[0].dts, 1e-3);
        EXPECT_NEAR(a[i].pts - a[i].dts, b[i].pts - b[i].dts, 1e-3);
        // The last frame, too, lasts as long as the samples it carries.
        EXPECT_NEAR(a[i].duration, b[i].duration, 1e-3);
    }
    const double frame = 1024.0 / c.rate;
    EXPECT_LE(a.back().duration, frame + 1e-3);
    EXPECT_GT(a.back().duration, 0.0);
}

// ffprobe's start time and duration of a file's first stream of a kind ("a", "v").
std::pair<double, double> streamSpan(const std::string& path, const char* kind)
{
    const auto r = runCommand(std::string("ffprobe -v error -select_streams ") + kind +
                              ":0 -show_entries stream=start_time,duration -of csv=p=0 '" + path + "'");
    std::pair<double, double> span{-1, -1};
    if (std::sscanf(r.output.c_str(), "%lf,%lf", &span.first, &span.second) != 2) return {-1, -1};
    return span;
}

// The AAC track starts with the pictures and lasts as long as ffmpeg's
// conversion of the same samples, within one AAC frame: the samples the
// encoder puts before the input (its priming) and after it are not played.
TEST_P(Mp4AudioPackets, StartWithTheVideoAndLastAsFfmpegs)
{
    const SourceCase& c = GetParam();
    const auto audio = streamSpan(ours, "a"), video = streamSpan(ours, "v"), reference = streamSpan(theirs, "a");
    ASSERT_GE(audio.second, 0.0);
    ASSERT_GE(reference.second, 0.0);
    const double frame = 1024.0 / c.rate;
    EXPECT_NEAR(audio.first, video.first, 1e-3);
    EXPECT_NEAR(audio.first, reference.first, 1e-3);
    EXPECT_NEAR(audio.second, reference.second, frame);
    // The samples played first are ffmpeg's first.
    const std::string a = dir.file("ours.raw"), b = dir.file("theirs.raw");
    ASSERT_EQ(runCommand("ffmpeg -v error -nostdin -y -i '" + ours + "' -map 0:a -f s16le '" + a + "'").status, 0);
    ASSERT_EQ(runCommand("ffmpeg -v error -nostdin -y -i '" + theirs + "' -map 0:a -f s16le '" + b + "'").status, 0);
    const Bytes pa = fileBytes(a), pb = fileBytes(b);
    EXPECT_NEAR(double(pa.size()), double(pb.size()), 2.0 * 1024);
    EXPECT_EQ(firstLoudSample(pa) / 1024, firstLoudSample(pb) / 1024);
}

// MPEG audio is not among the kinds the MP4 recoder decodes: the file has
// its pictures and no audio track.
TEST(ConvertMp4, MpegAudioSourceGivesNoAudioTrack)
{
    if (!haveTools()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    initStreamConvertorComponentLibrary();
    talvo::test::TempDir dir{"sc_mp2"};
    Recording r;
    r.audio = Audio::Mp2;
    r.audioRate = 16000;
    const Bytes rec = makeRecording(r);
    ASSERT_FALSE(rec.empty());
    ASSERT_TRUE(writeBytes(dir.file("in.dav"), rec));
    ASSERT_TRUE(convertFile("MP4", dir.file("in.dav"), dir.file("out.mp4")));
    EXPECT_EQ(probeValue(dir.file("out.mp4"), "-select_streams a", "stream=codec_name"), "");
    EXPECT_NE(probeValue(dir.file("out.mp4"), "-select_streams v", "stream=codec_name"), "");
}

INSTANTIATE_TEST_SUITE_P(Sources, Mp4AudioPackets, ::testing::ValuesIn(kSourceCases),
                         [](const ::testing::TestParamInfo<SourceCase>& i) { return std::string(i.param.name); });

struct VideoPacket {
    double pts = 0;
    double dts = 0;
};

std::vector<VideoPacket> videoPackets(const std::string& path)
{
    const auto r = runCommand("ffprobe -v error -select_streams v -show_entries packet=pts_time,dts_time "
                              "-of csv=p=0 '" + path + "'");
    std::vector<VideoPacket> out;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        VideoPacket v;
        if (std::sscanf(line.c_str(), "%lf,%lf", &v.pts, &v.dts) == 2) out.push_back(v);
    }
    return out;
}

// A recording of B-frames in decode order carries only decode times; the MP4
// shows every picture at the time ffmpeg's own MP4 of the same packets does,
// and decodes every picture no later than it is shown.
TEST(ConvertBFrames, Mp4PresentationTimesMatchFfmpegs)
{
    if (!haveTools()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    initStreamConvertorComponentLibrary();
    talvo::test::TempDir dir{"sc_bframes"};
    Recording r;
    r.segments[0].codec = Video::H264B;
    r.audio = Audio::Alaw;
    RecordingInfo info;
    const Bytes rec = makeRecording(r, &info);
    ASSERT_FALSE(rec.empty());
    const std::string src = dir.file("in.dav"), ours = dir.file("ours.mp4");
    ASSERT_TRUE(writeBytes(src, rec));
    ASSERT_TRUE(convertFile("MP4", src, ours));
    const Segment& seg = r.segments[0];
    const auto a = videoPackets(ours), b = videoPackets(bFrameReference(seg.width, seg.height, seg.fps, seg.seconds));
    ASSERT_EQ(static_cast<int>(b.size()), info.videoFrames);
    ASSERT_EQ(a.size(), b.size());
    bool reordered = false;
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(a[i].pts, b[i].pts, 1e-3);
        EXPECT_NEAR(a[i].dts - a[0].dts, b[i].dts - b[0].dts, 1e-3);
        EXPECT_GE(a[i].pts, a[i].dts - 1e-6);
        reordered = reordered || (i > 0 && b[i].pts < b[i - 1].pts);
    }
    EXPECT_TRUE(reordered) << "the reference has no B-frames";
    // Every picture decodes, in ffmpeg's order.
    EXPECT_EQ(decodeErrors(ours), "");
    const auto md5 = [](const std::string& path) {
        const auto out = talvo::test::judgeOutput("ffmpeg -v error -nostdin -i '" + path + "' -map 0:v -f framemd5 -").output;
        std::vector<std::string> sums;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] != '#') sums.push_back(line.substr(line.rfind(',') + 1));
        }
        return sums;
    };
    EXPECT_EQ(md5(ours), md5(bFrameReference(seg.width, seg.height, seg.fps, seg.seconds)));
}

TEST_P(ConvertAudio, FlvCarriesPcmAtARateFlvNames)
{
    const std::string out = dir.file("out.flv");
    ASSERT_TRUE(convertStreamToFile("flv", rec, out));
    const auto frames = probeFrames(out);
    const auto video = only(frames, 'v');
    EXPECT_EQ(static_cast<int>(video.size()), info.videoFrames);
    EXPECT_EQ(countKeys(video), info.keyFrames);
    EXPECT_EQ(probeValue(out, "-select_streams a", "stream=codec_name"), "pcm_s16le");
    EXPECT_EQ(probeValue(out, "-select_streams a", "stream=sample_rate"), GetParam().rate == 8000 ? "11025" : "22050");
    EXPECT_GT(toneShare(out, "0:a"), 0.8);
}

TEST_P(ConvertAudio, AsfCarriesPcmAt16k)
{
    const std::string out = dir.file("out.asf");
    ASSERT_TRUE(convertStreamToFile("asf", rec, out));
    const auto frames = probeFrames(out);
    EXPECT_EQ(static_cast<int>(only(frames, 'v').size()), info.videoFrames);
    EXPECT_EQ(probeValue(out, "-select_streams a", "stream=sample_rate"), "16000");
    EXPECT_GT(toneShare(out, "0:a"), 0.8);
}

TEST_P(ConvertAudio, TransportStreamDecodesWithoutErrors)
{
    const Bytes ts = convertStream("ts", rec);
    ASSERT_FALSE(ts.empty());
    ASSERT_EQ(ts.size() % 188, 0u);
    const std::string out = dir.file("out.ts");
    ASSERT_TRUE(writeBytes(out, ts));
    EXPECT_EQ(decodeErrors(out), "");
    const auto frames = probeFrames(out);
    const auto video = only(frames, 'v');
    EXPECT_EQ(static_cast<int>(video.size()), info.videoFrames);
    EXPECT_EQ(countKeys(video), info.keyFrames);
    EXPECT_TRUE(monotonic(video));
    if (GetParam().audio == Audio::Pcm8) {
        // 8-bit PCM is not among the kinds the Layer II recoder decodes: the
        // table names the audio stream, no packet carries it.
        EXPECT_TRUE(only(frames, 'a').empty());
        return;
    }
    EXPECT_TRUE(monotonic(only(frames, 'a')));
    EXPECT_EQ(probeValue(out, "-select_streams a", "stream=codec_name"), "mp2");
    EXPECT_EQ(probeValue(out, "-select_streams a", "stream=sample_rate"), "16000");
    EXPECT_GT(toneShare(out, "0:a"), 0.8);
}

TEST_P(ConvertAudio, ProgramStreamDecodesWithLayerTwoAudio)
{
    const Bytes ps = convertStream("ps", rec);
    ASSERT_FALSE(ps.empty());
    const std::string out = dir.file("out.mpg");
    ASSERT_TRUE(writeBytes(out, ps));
    EXPECT_EQ(decodeErrors(out, "-f mpeg"), "");
    const auto frames = probeFrames(out, "-f mpeg");
    const auto video = only(frames, 'v');
    EXPECT_EQ(static_cast<int>(video.size()), info.videoFrames);
    EXPECT_EQ(countKeys(video), info.keyFrames);
    if (GetParam().audio == Audio::Pcm8) {
        // 8-bit PCM is not among the kinds the Layer II recoder decodes.
        EXPECT_EQ(probeValue(out, "-f mpeg -select_streams a", "stream=codec_name"), "");
        return;
    }
    EXPECT_EQ(probeValue(out, "-f mpeg -select_streams a", "stream=codec_name"), "mp2");
    EXPECT_EQ(probeValue(out, "-f mpeg -select_streams a", "stream=sample_rate"), "16000");
    EXPECT_TRUE(monotonic(only(frames, 'a')));
    EXPECT_GT(toneShare(out, "0:a"), 0.8);
}

INSTANTIATE_TEST_SUITE_P(Sources, ConvertAudio, ::testing::ValuesIn(kAudioCases), caseName);

// H.265 in the transport and program streams: declared as H.265 (0x24), not
// as H.264, and cut without an H.264 delimiter.
class ConvertHevc : public ::testing::TestWithParam<const char*> {};

TEST_P(ConvertHevc, DecodesEveryFrame)
{
    if (!haveTools()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    initStreamConvertorComponentLibrary();
    RecordingInfo info;
    Recording r;
    r.segments = {Segment{Video::H265, 320, 240}};
    const Bytes rec = makeRecording(r, &info);
    ASSERT_FALSE(rec.empty());
    const Bytes out = convertStream(GetParam(), rec);
    talvo::test::TempDir dir("sc_hevc");
    const bool ts = std::string(GetParam()) == "ts";
    const std::string path = dir.file(ts ? "out.ts" : "out.mpg");
    ASSERT_TRUE(writeBytes(path, out));
    const std::string format = ts ? "-f mpegts" : "-f mpeg";
    EXPECT_EQ(probeValue(path, format + " -select_streams v", "stream=codec_name"), "hevc");
    EXPECT_EQ(decodeErrors(path, format), "");
    const auto video = only(probeFrames(path, format), 'v');
    EXPECT_EQ(static_cast<int>(video.size()), info.videoFrames);
    EXPECT_EQ(countKeys(video), info.keyFrames);
}

INSTANTIATE_TEST_SUITE_P(Targets, ConvertHevc, ::testing::Values("ts", "ps"));
