// The door playback path on a 10-minute 1080p H.264 door recording (our
// container, frames dated one second apart), side by side in one run with
// libavformat/libavcodec in the same process on the same pictures (the same
// H.264 stream remuxed into MP4, which libavformat reads):
//  - opening to the first shown picture: the door playback manager's play
//    through a one-window grid (file camera, play engine, OpenGL ES view)
//    beside avformat_open_input + avformat_find_stream_info + the first
//    decoded picture drawn once by our OpenGL ES renderer into a view of its
//    own (its set-up counted);
//  - 20 seeks to random whole seconds: the manager's seek to the first shown
//    picture of that second beside av_seek_frame to the key frame before it,
//    decoding to the first picture of that second and drawing it once.
// The files are made once in /tmp/talvo-bench-files (ffmpeg's 20-second
// clip thirty times over, and our packager); the page cache is warmed by a first read.
// Beside it, the play engine alone on a 10-minute 1080p H.265 MP4 with
// B-frames (x265's 20-second clip thirty times over): 20 seeks to random
// times, each from a pause to the sought picture handed to the picture
// callback, beside av_seek_frame to the key frame before the time and
// decoding to the first picture at or after it.
// libavcodec decodes on the threads the engine's decoder of the same codec
// asks for (read from that decoder, opened here as the engine opens it: one
// each, as the decoders are made) and of the same kinds (H.265 by frame,
// H.264 with libavcodec's own); each pair prints both counts.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "app/door/DoorPlaybackManager.h"
#include "bench/PairRatio.h"
#include "components/player/PlatformCamera.h"
#include "components/video/PlayWindow.h"
#include "media/streampackage/StreamPackage.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/ReadbackView.h"
#include "play/media/VideoDecoders.h"
#include "play/media/VideoOpenGLES.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "play/media/graph/PlayApi.h"
#include "play/media/graph/PlayGraph.h"
#include "play/media/graph/PortMgr.h"
#include "tools/demo-device/DemoClip.h"

namespace {

namespace fd = talvo::platform::foundation;
namespace ui = talvo::platform::ui;
using talvo::app::DoorPlaybackManager;
using Talvo::Mobile::PlayWindow;

const std::string kDir = "/tmp/talvo-bench-files";
const std::string kH264 = kDir + "/door-10min.h264";
const std::string kMp4 = kDir + "/door-10min.mp4";
const std::string kDav = kDir + "/Videos/20240101080000.dav";
constexpr int kSeconds = 600;
constexpr int64_t kStart = 1704096000;  // 2024-01-01 08:00:00 UTC

bool exists(const std::string& p)
{
    std::ifstream f(p);
    return f.good();
}

bool makeFiles()
{
    if (exists(kDav) && exists(kMp4)) return true;
    std::system(("mkdir -p " + kDir + "/Videos").c_str());
    // Twenty seconds of ffmpeg's H.264 (2 s groups of pictures), thirty times
    // over: an Annex B stream that plays on.
    if (!exists(kH264) &&
        std::system(("ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=25 "
                     "-t 20 -c:v libx264 -preset ultrafast -b:v 2M -g 50 -bf 0 -pix_fmt yuv420p -f h264 " +
                     kDir + "/door-20s.h264 && for i in $(seq 30); do cat " + kDir + "/door-20s.h264; done > " +
                     kH264)
                        .c_str()) != 0)
        return false;
    if (std::system(("ffmpeg -hide_banner -loglevel error -nostdin -y -r 25 -i " + kH264 + " -c copy " + kMp4).c_str()) !=
        0)
        return false;
    std::ifstream in(kH264, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> units = talvo::demo::splitAccessUnits(raw);
    std::ofstream out(kDav, std::ios::binary);
    SGCreateParam param{};
    param.size = sizeof param;
    param.user = &out;
    param.output = [](SGOutputData* data, void* user) {
        static_cast<std::ofstream*>(user)->write(reinterpret_cast<const char*>(data->data), data->length);
    };
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_DAV, &param);
    if (!h) return false;
    SG_CreateHeader(h);
    for (size_t i = 0; i < units.size(); ++i) {
        std::string& unit = units[i];
        const bool key = unit.find(std::string("\x00\x00\x01\x65", 4)) != std::string::npos;
        const uint32_t s = static_cast<uint32_t>(i / 25);
        SGFrameInfo f{};
        f.size = sizeof f;
        f.data = reinterpret_cast<uint8_t*>(unit.data());
        f.length = static_cast<uint32_t>(unit.size());
        f.frame_type = SG_FRAME_VIDEO;
        f.sub_type = key ? 0 : 1;
        f.encode_type = SG_ENC_H264;
        f.timestamp = static_cast<uint32_t>(i * 40);
        f.dav_time = (24u << 26) | (1u << 22) | (1u << 17) | ((8u + s / 3600) << 12) | ((s / 60 % 60) << 6) | (s % 60);
        f.width = 1920;
        f.height = 1080;
        f.frame_rate = 25;
        SG_InputFrame(h, &f);
    }
    SG_CreateTailer(h);
    SG_DestroyHandle(h);
    return out.good();
}

// The manager's reports, read by the benchmark thread.
struct Reports : talvo::app::DoorPlaybackManagerDelegate {
    std::atomic<int64_t> time{0};
    std::atomic<int> count{0};
    void onPlayOrPauseBtnStateChange(bool) override {}
    void onFileStartTime(int64_t, int64_t) override {}
    void onPlayerTime(int, int64_t t) override
    {
        time = t;
        ++count;
    }
    void onPlayFinished(int) override {}
};

bool waitFor(const std::function<bool()>& done, double seconds = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return done();
}

constexpr int kPhoneWidth = 375;  // points
constexpr int kScreenScale = 2;    // pixels a point, as the platform's screen

struct Door {
    Door(ui::ViewController& screen)
    {
        // A one-window grid of a phone's width, as the floor's view below.
        grid = std::make_shared<PlayWindow>(ui::Rect(0, 0, kPhoneWidth, kPhoneWidth * 9 / 16));
        screen.view().addSubview(grid);
        manager = std::make_shared<DoorPlaybackManager>();
        reports = std::make_shared<Reports>();
        manager->delegate = reports;
        grid->setWindowListener(manager);
        grid->init(1, 1, 0);
        manager->setMPlayWindow(grid);
        manager->setMFileUrl(kDav);
        fd::MainLoop::settle();
    }
    ~Door()
    {
        grid->stopVideo(0);
        grid->removeFromSuperview();
        grid.reset();
        fd::MainLoop::settle();
    }
    std::shared_ptr<PlayWindow> grid;
    std::shared_ptr<DoorPlaybackManager> manager;
    std::shared_ptr<Reports> reports;
};

// The floor's view: a 16:9 cell of a phone's width, in pixels (the grid
// above draws into one of the same width).
constexpr int kFloorViewWidth = kPhoneWidth * kScreenScale;
constexpr int kFloorViewHeight = kFloorViewWidth * 9 / 16;

// The codec threads the play engine's decoder of `codec` asks for: the
// decoder opened as the engine's decoder front opens it (it passes no count
// of its own), read after its open; -1 when it does not open. Read once per
// codec, before any pair (never inside a timed side).
int engineDecodeThreads(AVCodecID codec)
{
    static const int h264 = [] {
        DEC_OPEN_PARAM param{};
        Talvo::Play::H264VideoDecoder decoder;
        return decoder.Open(&param) == 1 ? decoder.ThreadCount() : -1;
    }();
    static const int hevc = [] {
        DEC_OPEN_PARAM param{};
        Talvo::Play::H265VideoDecoder decoder;
        return decoder.Open(&param) == 1 ? decoder.ThreadCount() : -1;
    }();
    return codec == AV_CODEC_ID_HEVC ? hevc : h264;
}

const char* threadKinds(int active)
{
    return (active & FF_THREAD_FRAME) && (active & FF_THREAD_SLICE) ? "frame+slice"
           : (active & FF_THREAD_FRAME)                             ? "frame"
           : (active & FF_THREAD_SLICE)                             ? "slice"
                                                                    : "none";
}

// libavformat and libavcodec on the MP4 of the same pictures, each shown
// picture drawn once; decoding on the engine's threads.
struct Lib {
    talvo::platform::gl::OffscreenView view{kFloorViewWidth, kFloorViewHeight};
    Talvo::Play::CVideoOpenGLES render;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    int stream = -1;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool open(const std::string& path = kMp4)
    {
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(fmt, nullptr) < 0) return false;
        stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0) return false;
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id);
        dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar);
        dec->thread_count = std::max(engineDecodeThreads(dec->codec_id), 1);
        if (dec->codec_id == AV_CODEC_ID_HEVC) dec->thread_type = FF_THREAD_FRAME;
        if (avcodec_open2(dec, codec, nullptr) != 0) return false;
        render.AddWindow(&view);
        return true;
    }
    // Draws the last decoded picture (planar 4:2:0).
    bool draw()
    {
        DEC_OUTPUT_PARAM p{};
        p.pY = frame->data[0];
        p.pU = frame->data[1];
        p.pV = frame->data[2];
        p.nYStride = frame->linesize[0];
        p.nUStride = frame->linesize[1];
        p.nVStride = frame->linesize[2];
        p.nYWidth = frame->width;
        p.nYHeight = frame->height;
        p.nUWidth = p.nVWidth = frame->width / 2;
        p.nUHeight = p.nVHeight = frame->height / 2;
        p.nIsUseful = 1;
        return render.Render(&p, nullptr) == 1;
    }
    // Decodes to the first picture whose time is at least `second` (from the
    // file's start).
    bool decodeTo(double second)
    {
        const AVRational tb = fmt->streams[stream]->time_base;
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index != stream) {
                av_packet_unref(pkt);
                continue;
            }
            avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
            const double start = fmt->streams[stream]->start_time == AV_NOPTS_VALUE
                                     ? 0.0
                                     : double(fmt->streams[stream]->start_time) * av_q2d(tb);
            while (avcodec_receive_frame(dec, frame) == 0)
                if (frame->best_effort_timestamp * av_q2d(tb) - start >= second - 1e-3) return true;
        }
        return false;
    }
    bool seek(double second)
    {
        const AVRational tb = fmt->streams[stream]->time_base;
        const int64_t start = fmt->streams[stream]->start_time == AV_NOPTS_VALUE ? 0 : fmt->streams[stream]->start_time;
        if (av_seek_frame(fmt, stream, start + static_cast<int64_t>(second / av_q2d(tb)), AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(dec);
        return decodeTo(second) && draw();
    }
    ~Lib()
    {
        render.Close();
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
        av_packet_free(&pkt);
        av_frame_free(&frame);
    }
};

// The platform as an app has it from its launch on, before any player
// opens. Its start also sets the allocator up (few arenas shared by all
// threads, freed blocks kept): that holds only for threads made after it, so
// an engine run before it would leave threads' arenas of its own that later
// threads take over, each faulting its pictures' memory in afresh.
fd::PlatformConfig appPlatform()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string root = std::string(tmp ? tmp : "/tmp") + "/door-seek-bench-" + std::to_string(::getpid());
    fd::PlatformConfig config;
    config.home = root + "/home";
    config.bundle = root + "/App.app";
    fd::FileManager::defaultManager().createDirectory(config.bundle, true);
    return config;
}

void BM_DoorSeek(benchmark::State& state)
{
    ::setenv("TZ", "UTC", 1);
    if (!makeFiles()) {
        state.SkipWithError("ffmpeg could not make the door recording");
        return;
    }
    std::system(("cat " + kDav + " " + kMp4 + " > /dev/null").c_str());
    fd::ScopedPlatform platform(appPlatform());
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto screen = std::make_shared<ui::ViewController>();
    window->setRootViewController(screen);
    fd::MainLoop::settle();
    engineDecodeThreads(AV_CODEC_ID_H264);

    for (auto _ : state) {
        talvo::bench::PairTimes open;
        for (int i = 0; i < 11; ++i) {
            Door door(*screen);
            open.ours.push_back(talvo::bench::timed([&] {
                door.manager->playOrPauseLocalVideo();
                return waitFor([&] { return door.reports->count > 0; });
            }));
            Lib lib;
            open.theirs.push_back(talvo::bench::timed([&] { return lib.open() && lib.decodeTo(0) && lib.draw(); }));
        }

        talvo::bench::PairTimes seek;
        Door door(*screen);
        door.manager->playOrPauseLocalVideo();
        waitFor([&] { return door.reports->count > 0; });
        Lib lib;
        lib.open();
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pick(10, kSeconds - 10);
        // A seek asked before the index reaches its second goes to a byte
        // position on the measured span, which may lie seconds from it: such
        // a seek is counted apart, not timed.
        int elsewhere = 0;
        for (int i = 0; i < 20; ++i) {
            const int second = pick(random);
            const int64_t target = kStart + second;
            auto time = Talvo::Mobile::TimeInfo::initWithSecond(target);
            const double ours = talvo::bench::timed([&] {
                door.manager->seekLocalVideo(*time);
                return waitFor([&] { return door.reports->time >= target && door.reports->time <= target + 1; }, 3);
            });
            if (ours >= 0) seek.ours.push_back(ours);
            else ++elsewhere;
            seek.theirs.push_back(talvo::bench::timed([&] { return lib.seek(second); }));
        }
        talvo::bench::printPair("door open to first picture", "DoorPlaybackManager play, first shown picture",
                                "avformat_open_input + find_stream_info + first decoded picture + one draw", open);
        talvo::bench::printPair("door seek to first picture of the second", "DoorPlaybackManager seek, shown",
                                "av_seek_frame to the key frame before + decode to the second + one draw", seek);
        std::printf("  door seeks that showed another second (asked before the index reached theirs): %d of 20\n",
                    elsewhere);
        const int engine = engineDecodeThreads(AV_CODEC_ID_H264);
        std::printf("  decoding threads: engine %d (libavcodec's kinds%s), libavcodec %d (%s)\n", engine,
                    engine > 1 ? "; one until its first picture" : "", lib.dec->thread_count,
                    threadKinds(lib.dec->active_thread_type));
        state.counters["seek_ratio"] = talvo::bench::medianOf(seek.ours) / talvo::bench::medianOf(seek.theirs);
        state.counters["open_ratio"] = talvo::bench::medianOf(open.ours) / talvo::bench::medianOf(open.theirs);
    }
    screen.reset();
    window.reset();
}

const std::string kHevcMp4 = kDir + "/engine-10min-h265.mp4";

bool makeHevcFile()
{
    if (exists(kHevcMp4)) return true;
    std::system(("mkdir -p " + kDir).c_str());
    const std::string clip = kDir + "/engine-20s-h265.mp4";
    const std::string list = kDir + "/engine-h265-list.txt";
    std::string lines;
    for (int i = 0; i < kSeconds / 20; ++i) lines += "file '" + clip + "'\n";
    std::ofstream(list) << lines;
    return std::system(("ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=25 "
                        "-t 20 -c:v libx265 -preset ultrafast -x265-params bframes=3:keyint=50:log-level=none "
                        "-pix_fmt yuv420p " +
                        clip + " && ffmpeg -hide_banner -loglevel error -nostdin -y -f concat -safe 0 -i " + list +
                        " -c copy " + kHevcMp4)
                           .c_str()) == 0;
}

// The pictures a play port hands to its picture callback.
struct Shown {
    std::atomic<int> count{0};
    static void onPicture(long, FRAME_DECODE_INFO* decode, FRAME_INFO_EX*, void* user)
    {
        if (decode->nType == 0) ++static_cast<Shown*>(user)->count;
    }
};

void BM_EngineSeekH265(benchmark::State& state)
{
    if (!makeHevcFile()) {
        state.SkipWithError("ffmpeg with libx265 could not make the H.265 file");
        return;
    }
    std::system(("cat " + kHevcMp4 + " > /dev/null").c_str());
    fd::ScopedPlatform platform(appPlatform());
    engineDecodeThreads(AV_CODEC_ID_HEVC);
    for (auto _ : state) {
        Shown shown;
        long port = -1;
        if (PLAY_GetFreePort(&port) != 1 || PLAY_SetVisibleDecodeCallBack(port, &Shown::onPicture, &shown) != 1 ||
            PLAY_OpenFile(port, const_cast<char*>(kHevcMp4.c_str())) != 1 || PLAY_Play(port, nullptr) != 1) {
            state.SkipWithError("the play engine could not open the H.265 file");
            return;
        }
        // Indexed: the play time is the whole file's.
        waitFor([&] {
            const std::shared_ptr<Talvo::Play::CPlayGraph> graph =
                Talvo::Play::CPortMgr::Instance().PeekPlayGraph(static_cast<uint32_t>(port));
            return graph != nullptr && graph->FileSource().GetTotalTimes() >= unsigned(kSeconds - 1) * 1000u;
        }, 120);
        PLAY_Pause(port, 1);
        Lib lib;
        lib.open(kHevcMp4);
        talvo::bench::PairTimes seek;
        std::mt19937 random(11);
        std::uniform_int_distribution<int> pick(10 * 25, (kSeconds - 10) * 25);
        for (int i = 0; i < 20; ++i) {
            const int frame = pick(random);
            const unsigned ms = unsigned(frame) * 40u;
            shown.count = 0;
            seek.ours.push_back(talvo::bench::timed([&] {
                return PLAY_SetPlayTime(port, ms) == 1 && waitFor([&] { return shown.count > 0; });
            }));
            seek.theirs.push_back(talvo::bench::timed([&] { return lib.seek(ms / 1000.0); }));
        }
        PLAY_Stop(port);
        PLAY_CloseFile(port);
        PLAY_ReleasePort(port);
        talvo::bench::printPair("H.265 MP4 seek to the picture asked", "PLAY_SetPlayTime paused, picture handed over",
                                "av_seek_frame to the key frame before + decode to the picture", seek);
        std::printf("  decoding threads: engine %d (by frame when more than one), libavcodec %d (%s)\n",
                    engineDecodeThreads(AV_CODEC_ID_HEVC), lib.dec->thread_count,
                    threadKinds(lib.dec->active_thread_type));
        state.counters["seek_ratio"] = talvo::bench::medianOf(seek.ours) / talvo::bench::medianOf(seek.theirs);
    }
}

}  // namespace

BENCHMARK(BM_EngineSeekH265)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DoorSeek)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
