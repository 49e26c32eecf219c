// TEMPORARY debugging aid
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include "play/media/DecoderMessage.h"
#include "play/media/tests/MediaFixtures.h"
namespace pmtest {
// Decodes the input named by environment variables and writes the pictures to a raw file, checking
// nothing. It skips unless M4_IN and M4_OUT are set, and it also needs M4_W and M4_H for the frame
// size. MPEG-4 input is one file split into packets; for another codec number, M4_FRAMES files
// named M4_IN plus ".0", ".1" and so on are one packet each.
TEST(Mpeg4Debug, Dump)
{
    const char* in = std::getenv("M4_IN");
    const char* outPath = std::getenv("M4_OUT");
    const char* codec = std::getenv("M4_CODEC");
    if (!in || !outPath) GTEST_SKIP();
    int w = std::atoi(std::getenv("M4_W")), h = std::atoi(std::getenv("M4_H"));
    int type = codec ? std::atoi(codec) : VIDEO_CODEC_MPEG4;
    std::vector<Bytes> packets;
    if (type == VIDEO_CODEC_MPEG4) packets = splitPackets(in, AV_CODEC_ID_MPEG4);
    else { const char* n = std::getenv("M4_FRAMES"); for (int i = 0; n && i < std::atoi(n); ++i) packets.push_back(readBytes(std::string(in) + "." + std::to_string(i))); }
    std::ofstream out(outPath, std::ios::binary);
    CRefFramePool pool; pool.Create(4); pool.Reset(w, h);
    CVideoDecode front; front.Reset(w, h);
    for (auto& p : packets) {
        DEC_REF_FRAME* ref = takeFrame(pool);
        DEC_INPUT_PARAM inp{}; inp.pRefFrame = ref; inp.pData = p.data(); inp.nLength = (int)p.size(); inp.nMode1 = inp.nMode2 = 1;
        DEC_OUTPUT_PARAM o{}; DEC_EXT_INFO e{};
        int r = front.Decode(type, &inp, &o, &e);
        printf("r=%d useful=%d idx=%d\n", r, o.nIsUseful, o.nIndex);
        // A call that gives no picture writes nothing, so the file can hold fewer pictures than
        // there were packets.
        if (!o.nIsUseful) continue;
        for (int y = 0; y < o.nYHeight; ++y) out.write((char*)o.pY + y * o.nYStride, o.nYWidth);
        int cw = (o.nYWidth + 1) / 2, ch = (o.nYHeight + 1) / 2;
        for (int y = 0; y < ch; ++y) out.write((char*)o.pU + y * o.nUStride, cw);
        for (int y = 0; y < ch; ++y) out.write((char*)o.pV + y * o.nVStride, cw);
    }
}
}
