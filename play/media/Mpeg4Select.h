// Which MPEG-4 Part 2 decoder a stream needs. The engine's own decoder
// covers the simple profile; a video object layer that asks for quarter-sample
// motion, global motion compensation (sprites) or may carry B-VOPs (not low
// delay) is decoded by libavcodec's MPEG-4 decoder instead. The choice is read
// from the layer header (VOL) at the start of a frame's headers.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstdint>

namespace Talvo::Play {

// video_object_type_indication of the advanced simple profile.
constexpr uint32_t kMpeg4AdvancedSimpleType = 17;

struct Mpeg4LayerTraits {
    uint32_t objectType = 0;
    bool quarterSample = false;
    bool sprites = false;
    // Known only when the VOL carries its control parameters.
    bool lowDelayKnown = false;
    bool lowDelay = true;

    // Beyond what the own decoder decodes correctly. Without control
    // parameters, an advanced-simple layer may hold B-VOPs.
    bool Advanced() const
    {
        const bool bVops = lowDelayKnown ? !lowDelay : objectType == kMpeg4AdvancedSimpleType;
        return quarterSample || sprites || bVops;
    }
};

// Looks for a VOL start code (00 00 01 20..2F) before the first VOP in data.
// True when one was found and read, with its traits; headerEnd gets the
// offset of the first VOP or group-of-VOP start code after it (the headers
// before it are what a decoder must have seen before the layer's VOPs), or
// length when there is none.
bool FindMpeg4Layer(const uint8_t* data, int length, Mpeg4LayerTraits& traits, int& headerEnd);

// The coding type of the first VOP in data (0 I, 1 P, 2 B, 3 S), or -1.
int Mpeg4VopType(const uint8_t* data, int length);

}  // namespace Talvo::Play
