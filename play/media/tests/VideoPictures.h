// Helpers of the own-decoder tests: decoded pictures as packed yuv420p
// (rows of the visible size only), ffmpeg's pictures of the same clip, and
// the PSNR between two pictures.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "play/media/tests/MediaFixtures.h"

namespace pmtest {

// The rows of a decoded picture, luma then both chroma planes of
// ((w + 1) / 2) x ((h + 1) / 2).
inline Bytes packPicture(const DEC_OUTPUT_PARAM& p)
{
    Bytes out;
    const int cw = (p.nYWidth + 1) / 2;
    const int ch = (p.nYHeight + 1) / 2;
    auto rows = [&](const unsigned char* plane, int stride, int w, int h) {
        for (int y = 0; y < h; ++y) {
            const unsigned char* row = plane + static_cast<ptrdiff_t>(y) * stride;
            out.insert(out.end(), row, row + w);
        }
    };
    rows(p.pY, p.nYStride, p.nYWidth, p.nYHeight);
    rows(p.pU, p.nUStride, cw, ch);
    rows(p.pV, p.nVStride, cw, ch);
    return out;
}

// One picture per packet that gave one, through the decoder front into pool
// frames (no drain: the own decoders hold nothing back).
struct PictureRun {
    std::vector<Bytes> pictures;
    std::vector<int> results;  // per packet
    std::vector<int> indices;  // pool index of each picture
};

// drain: at the end, the pictures the decoder held back (empty inputs).
inline PictureRun decodePictures(const std::vector<Bytes>& packets, int codecType, int width, int height,
                                 bool drain = false)
{
    PictureRun run;
    CRefFramePool pool;
    pool.Create(4);
    pool.Reset(width, height);
    CVideoDecode front;
    front.Reset(width, height);
    for (const Bytes& packet : packets) {
        DEC_REF_FRAME* ref = takeFrame(pool);
        if (ref == nullptr) {
            ADD_FAILURE() << "the pool ran dry";
            break;
        }
        DEC_OUTPUT_PARAM out{};
        run.results.push_back(decodePacket(front, codecType, ref, packet, out));
        if (out.nIsUseful != 0) {
            run.pictures.push_back(packPicture(out));
            run.indices.push_back(out.nIndex);
        }
    }
    for (int i = 0; drain && i < kRefFrameMaxCount; ++i) {
        DEC_INPUT_PARAM in{};
        DEC_OUTPUT_PARAM out{};
        DEC_EXT_INFO ext{};
        if (front.Decode(codecType, &in, &out, &ext) < 0 || out.nIsUseful == 0) {
            break;
        }
        run.pictures.push_back(packPicture(out));
        run.indices.push_back(out.nIndex);
    }
    front.Close();
    return run;
}

// ffmpeg's raw pictures of `input` (its arguments before the output) in the
// pixel format named, kept beside the fixtures under `tag` (fixtures do not
// change under their names); empty when ffmpeg failed.
inline Bytes ffmpegRaw(const std::string& input, const std::string& pixelFormat, const std::string& tag)
{
    const std::string path = talvo::test::fixtureDir() + "/" + tag + "." + pixelFormat;
    if (!talvo::test::fileExists(path)) {
        const std::string tmp = path + ".tmp" + std::to_string(::getpid());
        const auto r = talvo::test::runCommand("ffmpeg -hide_banner -loglevel error -nostdin -y -threads 1 " + input +
                                               " -f rawvideo -pix_fmt " + pixelFormat + " '" + tmp + "'");
        if (r.status != 0 || std::rename(tmp.c_str(), path.c_str()) != 0) {
            std::remove(tmp.c_str());
            return {};
        }
    }
    return readBytes(path);
}

// ffmpegRaw in yuv420p, cut into pictures of width x height.
inline std::vector<Bytes> ffmpegPictures(const std::string& input, int width, int height, const std::string& tag)
{
    std::vector<Bytes> out;
    const Bytes all = ffmpegRaw(input, "yuv420p", tag);
    const size_t size = static_cast<size_t>(width) * height + 2 * static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    for (size_t at = 0; at + size <= all.size(); at += size) {
        out.emplace_back(all.begin() + static_cast<ptrdiff_t>(at), all.begin() + static_cast<ptrdiff_t>(at + size));
    }
    return out;
}

// PSNR in dB over all samples; 99 for equal pictures, 0 for sizes that differ.
inline double psnr(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size() || a.empty()) {
        return 0;
    }
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    if (sum == 0) {
        return 99;
    }
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

}  // namespace pmtest
