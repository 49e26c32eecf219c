// Stand-ins for the outside picture-algorithm libraries, built next to the
// test binary under the names the engine loads: FAKE_DEHAZE builds a dehaze
// library that inverts every sample, FAKE_EDGE an edge library that adds the
// level to every luma sample. Both count their calls in "fake_calls".
#include <cstdint>
#include <cstring>

#include "play/media/DecodeTypes.h"

namespace {

[[maybe_unused]] int g_handle;

void Planes(const DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out, int lumaDelta, bool invert)
{
    unsigned char* const dst[3] = {out->pY, out->pU, out->pV};
    const unsigned char* const src[3] = {in->pY, in->pU, in->pV};
    const int strides[3] = {in->nYStride, in->nUStride, in->nVStride};
    const int heights[3] = {in->nYHeight, in->nUHeight, in->nVHeight};
    for (int p = 0; p < 3; ++p) {
        const size_t n = static_cast<size_t>(strides[p]) * heights[p];
        for (size_t i = 0; i < n; ++i) {
            int v = src[p][i];
            if (invert)
                v = 255 - v;
            else if (p == 0)
                v = (v + lumaDelta) & 0xFF;
            dst[p][i] = static_cast<unsigned char>(v);
        }
    }
}

}  // namespace

extern "C" {

int fake_calls;
int fake_params[4];

#ifdef FAKE_DEHAZE
int DehCreateHandle(void** handle, int width, int height, int)
{
    if (width < 1 || height < 1) return -1;
    *handle = &g_handle;
    return 0;
}
int DehDeleteHandle(void* handle) { return handle == &g_handle ? 0 : -1; }
int Dehazing(void* handle, DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out)
{
    if (handle != &g_handle) return -1;
    ++fake_calls;
    Planes(in, out, 0, true);
    return 0;
}
int DehSetParameter(void*, int p1, int p2, int p3, int p4)
{
    fake_params[0] = p1;
    fake_params[1] = p2;
    fake_params[2] = p3;
    fake_params[3] = p4;
    return 0;
}
#endif

#ifdef FAKE_EDGE
int ISP_EdgeEnhance(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out, int level, int)
{
    ++fake_calls;
    Planes(in, out, level, false);
    return 0;
}
#endif

}  // extern "C"
