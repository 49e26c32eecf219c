/*
 * Runs deinterlacing, colour adjustment, rotation and luma stretching on decoded pictures through
 * the function table that GetFisheyeFunctions returns. Each operation fetches the table, checks
 * the entry point it needs and passes plane pointers, directly or in POSTPROCESS_Img descriptors,
 * so results land in memory the caller owns. A missing entry point makes AdjustColor fall back to
 * copying planes, while the other operations return -1. RotateAngle alone also rewrites the sizes,
 * strides and chroma pointers of out.
 */
#include "play/media/ImageProcessor.h"

#include <algorithm>
#include <cstring>

#include "play/media/FisheyeTable.h"

namespace Talvo::Play {

namespace {

// Borrows the plane pointers without copying pixels, so the picture's memory must stay valid while
// the descriptor is in use. Chroma heights are not carried over, only the luma size and the three
// strides.
POSTPROCESS_Img ToImage(const DEC_OUTPUT_PARAM* p)
{
    POSTPROCESS_Img img{};
    img.plane[0] = p->pY;
    img.plane[1] = p->pU;
    img.plane[2] = p->pV;
    img.width = p->nYWidth;
    img.height = p->nYHeight;
    img.stride[0] = p->nYStride;
    img.stride[1] = p->nUStride;
    img.stride[2] = p->nVStride;
    return img;
}

// Copies whole rows, padding included, so both planes must share the stride. Equal pointers are
// skipped because memcpy must not be given overlapping memory, which lets a picture be processed
// in place.
void CopyPlane(const unsigned char* from, unsigned char* to, int stride, int height)
{
    if (from != nullptr && to != nullptr && from != to && stride > 0 && height > 0)
        std::memcpy(to, from, static_cast<size_t>(stride) * height);
}

}  // namespace

// The result is 1 even when entry points are null, so each operation tests its own pointer.
int CImageProcessor::LoadProcessLibrary()
{
    GetFisheyeFunctions();
    return 1;
}

// Deinterlace, RotateAngle and LumaStretch report the post-processing
// function's failure (-1, or the rotation's own result) instead of 1: as
// success, the play graph showed a picture buffer the function never wrote.
int CImageProcessor::Deinterlace(DEC_OUTPUT_PARAM* first, DEC_OUTPUT_PARAM* second, DEC_OUTPUT_PARAM* out)
{
    LoadProcessLibrary();
    const FisheyeFunctions& f = GetFisheyeFunctions();
    if (f.deInterlace == nullptr || first == nullptr || second == nullptr || out == nullptr)
        return -1;
    POSTPROCESS_Img a = ToImage(first);
    POSTPROCESS_Img b = ToImage(second);
    POSTPROCESS_Img o = ToImage(out);
    return f.deInterlace(&a, &b, &o, nullptr, Fisheye::kDeinterlaceFullFilter, 0, 0) < 0 ? -1 : 1;
}

int CImageProcessor::AdjustColor(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out, int contrast, int brightness, int hue,
                                 int saturation)
{
    LoadProcessLibrary();
    if (in == nullptr || out == nullptr)
        return -1;
    const FisheyeFunctions& f = GetFisheyeFunctions();
    // Luma and chroma are decided separately. A neutral half is still copied, since out may be a
    // different buffer.
    if ((contrast == kNeutralContrast && brightness == kNeutralBrightness) || f.adjustLum == nullptr)
        CopyPlane(in->pY, out->pY, in->nYStride, in->nYHeight);
    else
        f.adjustLum(in->pY, out->pY, in->nYStride * in->nYHeight, contrast, brightness);
    if ((saturation == kNeutralSaturation && hue == kNeutralHue) || f.adjustHueSat == nullptr) {
        CopyPlane(in->pU, out->pU, in->nUStride, in->nUHeight);
        CopyPlane(in->pV, out->pV, in->nVStride, in->nVHeight);
    } else {
        // The V stride is the row width the chroma is adjusted over, padding
        // included; bounded by the U stride, as a wider one read past the U
        // plane's last row.
        f.adjustHueSat(in->pU, in->pV, out->pU, out->pV, in->nUStride, std::min(in->nUStride, in->nVStride),
                       in->nUHeight, hue, saturation);
    }
    return 1;
}

int CImageProcessor::RotateAngle(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out, int angle)
{
    LoadProcessLibrary();
    const FisheyeFunctions& f = GetFisheyeFunctions();
    if (f.rotate == nullptr || in == nullptr || out == nullptr)
        return -1;
    int code = angle;
    int w = in->nYWidth;
    int h = in->nYHeight;
    switch (angle) {
    case SF_ROTATE_90: code = Fisheye::kRotate90; std::swap(w, h); break;
    case SF_ROTATE_180: code = Fisheye::kRotate180; break;
    case SF_ROTATE_270: code = Fisheye::kRotate270; std::swap(w, h); break;
    default: code = 0; break;  // refused by the rotation as an unknown type
    }
    POSTPROCESS_Img src = ToImage(in);
    POSTPROCESS_Img dst{};
    // The rotated planes are packed back to back from out->pY. For 1920 x 1080 turned by 90
    // degrees, w is 1080 and h 1920, so U starts 2073600 bytes in and V 518400 bytes after U.
    dst.plane[0] = out->pY;
    dst.plane[1] = out->pY + static_cast<ptrdiff_t>(w) * h;
    dst.plane[2] = dst.plane[1] + static_cast<ptrdiff_t>(w / 2) * (h / 2);
    dst.width = w;
    dst.height = h;
    dst.stride[0] = w;
    dst.stride[1] = w / 2;
    dst.stride[2] = w / 2;
    const int result = f.rotate(&src, &dst, code);
    if (result < 0)
        return result;
    // out is described anew only after success, so a failed rotation leaves its old sizes and
    // pointers.
    out->nYWidth = w;
    out->nUWidth = w / 2;
    out->nVWidth = w / 2;
    out->nYHeight = h;
    out->nUHeight = h / 2;
    out->nVHeight = h / 2;
    out->nYStride = w;
    out->nUStride = w / 2;
    out->nVStride = w / 2;
    out->pU = dst.plane[1];
    out->pV = out->pU + static_cast<ptrdiff_t>(w / 2) * (h / 2);
    return 1;
}

int CImageProcessor::LumaStretch(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out)
{
    LoadProcessLibrary();
    const FisheyeFunctions& f = GetFisheyeFunctions();
    if (f.lumaStretch == nullptr || in == nullptr || out == nullptr)
        return -1;
    if (f.lumaStretch(in->pY, out->pY, in->nYWidth, in->nYHeight, in->nYStride) < 0)
        return -1;
    // The stretch touches luma only, so chroma is carried over unchanged.
    CopyPlane(in->pU, out->pU, in->nUStride, in->nUHeight);
    CopyPlane(in->pV, out->pV, in->nVStride, in->nVHeight);
    return 1;
}

}  // namespace Talvo::Play
