// Test helpers of the seek tables: clips in our own container packed by our
// packager from ffmpeg's elementary streams, what ffprobe says of a clip's
// key frames, and a port opened with the measure of its file's span held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "media/streampackage/StreamPackage.h"
#include "play/core/tests/FileFixtures.h"
#include "play/media/graph/PlayGraph.h"
#include "play/media/graph/PortMgr.h"
#include "play/media/tests/PlayPortSupport.h"
#include "tools/testsupport/TestSupport.h"

namespace seekfix {

inline bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A test name from a clip's name ("xx_h264.ts" -> "h264_ts").
template <class Param>
std::string CaseName(const testing::TestParamInfo<Param>& info)
{
    std::string n = info.param.name + 3;
    for (char& c : n)
        if (c == '.') c = '_';
    return n;
}

// The shape of the pictures a packed clip holds.
struct PackedShape {
    bool hevc = false;
    int width = 160;
    int height = 120;
    int rate = 25;
    // A rate that is not whole (30000/1001): its fraction goes with each
    // key frame beside the whole rate, as recorders tag such streams.
    int rateNum = 0;
    int rateDen = 0;
};

// The elementary stream a packed clip ("<stem>.dav") is made from with the
// encoder's arguments args.
inline std::string ElementaryOf(const std::string& name, const std::string& args, bool hevc)
{
    const std::string es = name.substr(0, name.size() - 4) + (hevc ? ".hevc" : ".h264");
    return talvo::test::mediaFixture(es, args + (hevc ? "-f hevc" : "-f h264"));
}

// The clip as our packager packs ffmpeg's pictures, every one to the last
// (timed one frame apart in stored order, dated by the second), kept beside
// the elementary stream (written whole under another name, then renamed).
// "" without ffmpeg.
inline std::string PackedFixture(const std::string& name, const std::string& args, const PackedShape& shape)
{
    const std::string es = ElementaryOf(name, args, shape.hevc);
    if (es.empty()) return {};
    // (Named apart from files kept by builds that left the last picture out.)
    const std::string path = es + ".all.dav";
    if (!talvo::test::readFile(path).empty()) return path;
    pctest::Bytes out;
    SG_HANDLE packer = pctest::containerPacker(out);
    pctest::Bytes file = out;
    const std::vector<pctest::Picture> pictures = pctest::cutPictures(pctest::readBytes(es));
    const bool fraction = shape.rateNum > 0 && shape.rateDen > 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const int second = fraction ? int(int64_t(i) * shape.rateDen / shape.rateNum) : int(i) / shape.rate;
        SGFrameInfo f = pctest::pictureFrame(
            pictures[i], i, pctest::packDate(2020, 1, 1, second / 3600, second / 60 % 60, second % 60));
        f.encode_type = shape.hevc ? SG_ENC_H265 : SG_ENC_H264;
        f.width = uint16_t(shape.width);
        f.height = uint16_t(shape.height);
        f.frame_rate = uint32_t(shape.rate);
        f.timestamp = 0;
        f.scan_mode = 2;  // progressive, as the stream converters pack
        pctest::Bytes frame = pctest::package(packer, f, out);
        if (fraction && pictures[i].key) {
            pctest::Bytes tag = {0x8A, 0, uint8_t(shape.hevc ? 12 : 2), 0};
            pctest::putLE(tag, uint64_t(shape.rateNum), 2);
            pctest::putLE(tag, uint64_t(shape.rateDen), 2);
            frame = pctest::addTags(frame, tag);
        }
        file.insert(file.end(), frame.begin(), frame.end());
    }
    out.clear();
    SG_CreateTailer(packer);
    file.insert(file.end(), out.begin(), out.end());
    SG_DestroyHandle(packer);
    const std::string part = path + ".part" + std::to_string(::getpid());
    if (!talvo::test::writeFile(part, std::string(file.begin(), file.end())) ||
        std::rename(part.c_str(), path.c_str()) != 0)
        return {};
    return path;
}

// The pictures ffprobe calls key frames, by their place in the shown order
// of the whole decode (as ffmpeg's framemd5 lists them).
inline std::vector<int> KeyPictures(const std::string& path)
{
    const auto r = talvo::test::judgeOutput("ffprobe -v error -threads 1 -select_streams v:0 -show_entries "
                                            "frame=key_frame -of csv=p=0 -i '" + path + "'");
    std::vector<int> keys;
    if (r.status != 0) return keys;
    std::istringstream lines(r.output);
    std::string line;
    for (int at = 0; std::getline(lines, line);) {
        if (line.empty()) continue;
        if (line[0] == '1') keys.push_back(at);
        ++at;
    }
    return keys;
}

// Holds the index thread where the file's span comes in until let go. Clips
// whose frames carry no dates have their span measured by reading the whole
// file, and the index and the stream scan start only after it, so while it
// is held nothing knows where a time lies.
struct SpanGate {
    std::mutex lock;
    std::condition_variable changed;
    bool reached = false;
    bool open = false;
    void pass()
    {
        std::unique_lock<std::mutex> g(lock);
        reached = true;
        changed.notify_all();
        changed.wait(g, [&] { return open; });
    }
    void letGo()
    {
        std::lock_guard<std::mutex> g(lock);
        open = true;
        changed.notify_all();
    }
    bool waitReached()
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::seconds(30), [&] { return reached; });
    }
};

// Lets the gate go when it ends: declared after the port, it ends first, and
// the port's close does not wait for a held index thread.
struct LetGo {
    SpanGate& gate;
    ~LetGo() { gate.letGo(); }
};

// Opens path on p with its span held at gate.
inline bool OpenHeld(pmtest::FilePort& p, const std::string& path, const std::shared_ptr<SpanGate>& gate)
{
    return p.open(path, [&gate](long port) {
        const std::shared_ptr<Talvo::Play::CPlayGraph> graph =
            Talvo::Play::CPortMgr::Instance().PeekPlayGraph(uint32_t(port));
        if (graph) graph->FileSource().SetFileTimeHook([gate] { gate->pass(); });
        return graph != nullptr;
    });
}

}  // namespace seekfix
