// Picture operations the play graph applies to decoded pictures: weaving two
// field pictures into a frame, brightness / contrast / hue / saturation,
// rotation by quarter turns and the luma stretch curve. The work is done by
// the fisheye library's post-processing entry points (FisheyeTable.h); each
// operation writes into the buffer `out` names, which the caller supplies.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include "play/media/DecodeTypes.h"

namespace Talvo::Play {

// Rotation settings of RotateAngle.
enum SFRotateAngle : int {
    SF_ROTATE_NONE = 0,
    SF_ROTATE_90 = 1,
    SF_ROTATE_180 = 2,
    SF_ROTATE_270 = 3,
};

// Neutral colour settings: nothing changes.
constexpr int kNeutralContrast = 128;
constexpr int kNeutralBrightness = 0;
constexpr int kNeutralHue = 0;
constexpr int kNeutralSaturation = 64;

class CImageProcessor {
public:
    // Binds the entry points (once); 1.
    static int LoadProcessLibrary();
    // Weaves first (the even rows) and second (the odd rows) into out, whose
    // heights are the sum of the two, and filters the combing. 1, or -1 when
    // the weave failed or the entry point is absent.
    static int Deinterlace(DEC_OUTPUT_PARAM* first, DEC_OUTPUT_PARAM* second, DEC_OUTPUT_PARAM* out);
    // Neutral planes are copied. 1, or -1 for a null picture.
    static int AdjustColor(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out, int contrast, int brightness, int hue,
                           int saturation);
    // angle: SFRotateAngle. out's Y plane must hold the rotated picture;
    // afterwards out describes it tightly packed. 1, or the negative result
    // of the rotation (-3 for an unknown angle), -1 without entry point.
    static int RotateAngle(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out, int angle);
    // out must have in's strides. 1, or -1 when the stretch failed.
    static int LumaStretch(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out);
};

}  // namespace Talvo::Play
