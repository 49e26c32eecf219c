// Helpers of the container file tests: index a file through SP_CreateFileParser,
// read frames back, and read ffprobe's packet list of the same file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "media/streamparser/StreamParser.h"
#include "tools/testsupport/TestSupport.h"

namespace filetest {

using Bytes = std::vector<unsigned char>;

struct Entry {
    SP_INDEX_INFO index;
    SP_FRAME_INFO frame;
    Bytes whole;  // bytes handed out during indexing (empty without)
};

struct Indexer {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Entry> entries;
    std::vector<int> progress;
    bool done = false;
    int answer = 0;  // what the callback returns for frames

    static int callback(void*, SP_FRAME_INFO* frame, SP_INDEX_INFO* index, int progress, void* user)
    {
        auto* c = static_cast<Indexer*>(user);
        std::lock_guard<std::mutex> lock(c->m);
        c->progress.push_back(progress);
        if (frame == nullptr) {
            c->done = true;
            c->cv.notify_all();
            return 0;
        }
        Entry e{*index, *frame, {}};
        if (frame->pHeader != nullptr) {
            e.whole.assign(frame->pHeader, frame->pHeader + frame->nLength);
        }
        c->entries.push_back(std::move(e));
        return c->answer;
    }
    bool wait()
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(60), [this] { return done; });
    }
};

// The frame of an entry read back through the handle.
inline Bytes readBack(SP_HANDLE h, const Entry& e, SP_FRAME_INFO* out = nullptr, int* result = nullptr)
{
    SP_INDEX_INFO index = e.index;
    SP_FRAME_INFO frame = e.frame;
    const int r = SP_GetFrameByIndex(h, &index, &frame);
    if (result != nullptr) {
        *result = r;
    }
    if (out != nullptr) {
        *out = frame;
    }
    if (r != 0 || frame.pHeader == nullptr) {
        return {};
    }
    return Bytes(frame.pHeader, frame.pHeader + frame.nLength);
}

struct Packet {
    std::string type;  // "video" / "audio"
    long long size = 0;
    long long pos = -1;
    bool key = false;
    double pts = 0;
    bool hasPts = false;  // ffprobe gave a presentation time
};

// ffprobe's packets of the file in file order of reading.
inline std::vector<Packet> probePackets(const std::string& path)
{
    std::vector<Packet> out;
    const auto r = talvo::test::judgeOutput(
        "ffprobe -v error -show_entries packet=codec_type,pts_time,size,pos,flags -of compact=p=0 '" + path + "'",
        {path});
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        Packet p;
        std::istringstream fields(line);
        std::string kv;
        while (std::getline(fields, kv, '|')) {
            const auto eq = kv.find('=');
            if (eq == std::string::npos) {
                continue;
            }
            const std::string k = kv.substr(0, eq);
            const std::string v = kv.substr(eq + 1);
            if (k == "codec_type") {
                p.type = v;
            } else if (k == "size") {
                p.size = std::atoll(v.c_str());
            } else if (k == "pos") {
                p.pos = v == "N/A" ? -1 : std::atoll(v.c_str());
            } else if (k == "flags") {
                p.key = !v.empty() && v[0] == 'K';
            } else if (k == "pts_time") {
                p.pts = std::atof(v.c_str());
                p.hasPts = v != "N/A";
            }
        }
        if (!p.type.empty()) {
            out.push_back(p);
        }
    }
    return out;
}

// Number of frames ffprobe decodes in a raw elementary stream file. The
// streams are the frames the parser hands out of kept fixtures, the same
// bytes on every run: the answer is kept by them.
inline long long countDecodedFrames(const std::string& path, const std::string& format)
{
    const auto r =
        talvo::test::judgeOutput("ffprobe -v error -f " + format +
                                     " -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" + path + "'",
                                 {path}, talvo::test::JudgeInputs::MadeAlike);
    return std::atoll(r.output.c_str());
}

inline bool startsWith(const Bytes& b, std::initializer_list<unsigned char> prefix)
{
    if (b.size() < prefix.size()) {
        return false;
    }
    size_t i = 0;
    for (unsigned char c : prefix) {
        if (b[i++] != c) {
            return false;
        }
    }
    return true;
}

}  // namespace filetest
