// The MPEG-4 decoder's entry points: the instance, the picture layout inside
// the caller's reference frames, the treatment of each VOP type and the
// frames' in-use flags.
#include "play/media/mpeg4/Mpeg4Dec.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "play/media/RefFramePool.h"
#include "play/media/mpeg4/Mpeg4Internal.h"
#include "play/media/mpeg4/Mpeg4Kernels.h"
#include "play/media/mpeg4/Mpeg4Vlc.h"

namespace Talvo::Play::Mpeg4 {

namespace {

constexpr size_t kInstanceAlign = 32;
constexpr int32_t kDefaultOpenSize = 2000;
// A frame may carry a VOL of another size once; a second change in the
// same frame (two VOLs that disagree) fails it.
constexpr int kMaxHeaderPasses = 2;

void* AllocateZeroed(size_t size)
{
    const size_t rounded = (size + kInstanceAlign - 1) / kInstanceAlign * kInstanceAlign;
    void* p = std::aligned_alloc(kInstanceAlign, rounded == 0 ? kInstanceAlign : rounded);
    if (p != nullptr) {
        std::memset(p, 0, rounded);
    }
    return p;
}

uint8_t* AlignUp16(uint8_t* p)
{
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 15) & ~static_cast<uintptr_t>(15));
}

int32_t MbCount(int32_t pixels)
{
    return (pixels + kMbSize - 1) / kMbSize;
}

void Release(int32_t* inUse)
{
    if (inUse != nullptr) {
        StoreInUse(inUse, REF_FRAME_RELEASED);
    }
}

void Hold(int32_t* inUse)
{
    if (inUse != nullptr) {
        StoreInUse(inUse, REF_FRAME_HELD);
    }
}

void FreeTables(Instance& dec)
{
    std::free(dec.mbs);
    std::free(dec.matrices);
    dec.mbs = nullptr;
    dec.matrices = nullptr;
}

// Geometry, macroblocks and matrices for dec.width x dec.height.
bool Build(Instance& dec)
{
    dec.mbWidth = MbCount(dec.width);
    dec.mbHeight = MbCount(dec.height);
    dec.edgedWidth = dec.mbWidth * kMbSize + 2 * kEdge;
    dec.edgedHeight = dec.mbHeight * kMbSize + 2 * kEdge;
    dec.mbs = static_cast<Macroblock*>(
        AllocateZeroed(sizeof(Macroblock) * static_cast<size_t>(dec.mbWidth) * static_cast<size_t>(dec.mbHeight)));
    dec.matrices = static_cast<uint8_t*>(AllocateZeroed(2 * kMatrixSize));
    if (dec.mbs == nullptr || dec.matrices == nullptr) {
        FreeTables(dec);
        return false;
    }
    std::memcpy(dec.IntraMatrix(), kDefaultIntraMatrix, kMatrixSize);
    std::memcpy(dec.InterMatrix(), kDefaultInterMatrix, kMatrixSize);
    return true;
}

void ForgetReference(Instance& dec)
{
    Release(dec.reference.inUse);
    dec.reference = Picture{};
}

// After a size change: both frames given back, everything made anew.
bool Resize(Instance& dec)
{
    Release(dec.current.inUse);
    ForgetReference(dec);
    FreeTables(dec);
    dec.volSeen = 0;
    return Build(dec);
}

void Output(const Picture& pic, DEC_OUTPUT_PARAM* out)
{
    out->pY = pic.y;
    out->pU = pic.u;
    out->pV = pic.v;
    out->nYStride = pic.strideY;
    out->nUStride = pic.strideU;
    out->nVStride = pic.strideV;
    out->nYWidth = pic.widthY;
    out->nUWidth = pic.widthU;
    out->nVWidth = pic.widthV;
    out->nYHeight = pic.heightY;
    out->nUHeight = pic.heightU;
    out->nVHeight = pic.heightV;
    out->nIsUseful = 1;
    out->nIndex = pic.index;
}

void CopyPlane(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t height)
{
    std::memcpy(dst, src, static_cast<size_t>(stride) * static_cast<size_t>(height));
}

int Fail(Instance& dec)
{
    Release(dec.current.inUse);
    ForgetReference(dec);
    return -1;
}

// The frame is read from a copy with zeroed room past its end: the bit
// reader loads words up to 11 bytes past the length, which read past the
// caller's buffer.
bool CopyInput(Instance& dec, const uint8_t* data, int32_t length)
{
    const size_t need = static_cast<size_t>(length) + kInputPadding;
    if (need > dec.inputCapacity) {
        auto* grown = static_cast<uint8_t*>(std::realloc(dec.input, need));
        if (grown == nullptr) {
            return false;
        }
        dec.input = grown;
        dec.inputCapacity = need;
    }
    if (length > 0) {
        std::memcpy(dec.input, data, static_cast<size_t>(length));
    }
    std::memset(dec.input + length, 0, kInputPadding);
    return true;
}

}  // namespace

void LayPicture(const Instance& dec, Picture& picture, DEC_REF_FRAME* frame)
{
    picture = Picture{};
    if (frame == nullptr) {
        return;
    }
    const int32_t stride = dec.edgedWidth;
    const int32_t cstride = stride / 2;
    picture.frameY = frame->pY;
    picture.frameU = frame->pU;
    picture.frameV = frame->pV;
    if (frame->pY != nullptr && frame->pU != nullptr && frame->pV != nullptr) {
        picture.y = AlignUp16(frame->pY) + static_cast<ptrdiff_t>(kEdge) * stride + kEdge;
        picture.u = AlignUp16(frame->pU) + static_cast<ptrdiff_t>(kEdge / 2) * cstride + kEdge / 2;
        picture.v = AlignUp16(frame->pV) + static_cast<ptrdiff_t>(kEdge / 2) * cstride + kEdge / 2;
    }
    picture.strideY = stride;
    picture.strideU = picture.strideV = cstride;
    picture.widthY = dec.width;
    picture.widthU = picture.widthV = dec.width >> 1;
    picture.heightY = dec.height;
    picture.heightU = picture.heightV = dec.height >> 1;
    picture.inUse = frame->pInUse;
    picture.index = frame->nIndex;
    picture.width = dec.width;
    picture.height = dec.height;
}

bool FrameFits(const DEC_REF_FRAME& frame, int32_t width, int32_t height)
{
    if (frame.pY == nullptr || frame.pU == nullptr || frame.pV == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    const int64_t stride = static_cast<int64_t>(MbCount(width)) * kMbSize + 2 * kEdge;
    const int64_t rows = static_cast<int64_t>(MbCount(height)) * kMbSize + 2 * kEdge;
    const auto slack = [](const uint8_t* p) { return static_cast<int64_t>(AlignUp16(const_cast<uint8_t*>(p)) - p); };
    const int64_t luma = slack(frame.pY) + stride * rows;
    const int64_t chroma = std::max(slack(frame.pU), slack(frame.pV)) + (stride / 2) * (rows / 2);
    return luma <= RefLumaBytes(frame) && chroma <= RefChromaBytes(frame);
}

}  // namespace Talvo::Play::Mpeg4

using namespace Talvo::Play::Mpeg4;

extern "C" {

void MP4_Dec_Init(const void* /*options*/)
{
    static std::once_flag once;
    std::call_once(once, [] {
        BuildVlcTables();
        BuildKernels();
    });
}

void* MP4_Dec_Open(DEC_OPEN_PARAM* param)
{
    if (param == nullptr) {
        return nullptr;
    }
    MP4_Dec_Init(nullptr);
    auto* dec = static_cast<Instance*>(AllocateZeroed(sizeof(Instance)));
    if (dec == nullptr) {
        return nullptr;
    }
    dec->width = param->nWidth != 0 ? param->nWidth : kDefaultOpenSize;
    dec->height = param->nHeight != 0 ? param->nHeight : kDefaultOpenSize;
    if (dec->width < 0 || dec->height < 0 || !Build(*dec)) {
        std::free(dec);
        return nullptr;
    }
    return dec;
}

int MP4_Dec_Decode(void* handle, DEC_INPUT_PARAM* in, DEC_OUTPUT_PARAM* out)
{
    if (handle == nullptr || in == nullptr || out == nullptr || in->nLength < 0 ||
        (in->pData == nullptr && in->nLength > 0)) {
        return -1;
    }
    Instance& dec = *static_cast<Instance*>(handle);
    DEC_REF_FRAME* frame = in->pRefFrame;
    if (dec.mbs == nullptr || !CopyInput(dec, in->pData, in->nLength)) {
        LayPicture(dec, dec.current, frame);
        return Fail(dec);
    }
    Bitstream bs;
    VopParams vop{};
    int32_t type = HEADER_ERROR;
    for (int pass = 0;; ++pass) {
        bs.Init(dec.input, in->nLength);
        LayPicture(dec, dec.current, frame);
        type = BitstreamReadHeaders(bs, dec, vop);
        if (type != HEADER_SIZE_CHANGE) {
            break;
        }
        // The picture must fit the frame it is decoded into: a VOL larger
        // than the pool's frames had its macroblocks written past the frame.
        if (pass + 1 >= kMaxHeaderPasses || frame == nullptr || !FrameFits(*frame, dec.width, dec.height) ||
            !Resize(dec)) {
            return Fail(dec);
        }
    }
    if (type == HEADER_NO_VOL) {
        Release(dec.current.inUse);
        out->nIsUseful = 0;
        return in->nLength;
    }
    if (type < 0) {
        return Fail(dec);
    }
    const bool hasReference = dec.reference.y != nullptr;
    if (type == VOP_B || (type == VOP_N && !hasReference)) {
        // The reference picture is shown again (no picture before the first one).
        Release(dec.current.inUse);
        if (hasReference) {
            Output(dec.reference, out);
        } else {
            out->nIsUseful = 0;
        }
        return static_cast<int>(bs.BytePosition());
    }
    // Everything else is written into the handed frame, which must hold the
    // picture (or it was written past the frame) and must not be the
    // reference frame itself (predicted from itself, the picture was
    // overwritten while it was read).
    if (frame == nullptr || !FrameFits(*frame, dec.width, dec.height) ||
        (hasReference && dec.reference.frameY == frame->pY)) {
        return Fail(dec);
    }
    if (type == VOP_N) {
        const Picture& ref = dec.reference;
        CopyPlane(dec.current.y, ref.y, ref.strideY, ref.heightY);
        CopyPlane(dec.current.u, ref.u, ref.strideU, ref.heightU);
        CopyPlane(dec.current.v, ref.v, ref.strideV, ref.heightV);
        Output(ref, out);
        out->pY = dec.current.y;
        out->pU = dec.current.u;
        out->pV = dec.current.v;
        out->nIndex = dec.current.index;
        Release(dec.current.inUse);
        return static_cast<int>(bs.BytePosition());
    }
    Hold(dec.current.inUse);
    const int r = type == VOP_I ? decoder_iframe(dec, bs, vop.quant, vop.intraDcThreshold)
                                : decoder_pframe(dec, bs, vop.rounding, vop.quant, vop.fcodeForward,
                                                 vop.intraDcThreshold);
    if (r != 0) {
        return Fail(dec);
    }
    const int consumed = static_cast<int>(bs.BytePosition());
    Output(dec.current, out);
    if (type == VOP_S) {
        Release(dec.current.inUse);
        return consumed;
    }
    std::swap(dec.current, dec.reference);
    Release(dec.current.inUse);
    dec.current = Picture{};
    return consumed;
}

int MP4_Dec_Close(void* handle)
{
    if (handle == nullptr) {
        return 0;
    }
    auto* dec = static_cast<Instance*>(handle);
    // The frames it held (the reference picture) go back to their pool: left
    // held, the reference frame was never handed out again after the front
    // closed a failed decoder (as the H.264 codec's close gives its frames
    // back).
    Release(dec->current.inUse);
    ForgetReference(*dec);
    FreeTables(*dec);
    std::free(dec->input);
    std::free(dec);
    return 0;
}

}  // extern "C"
