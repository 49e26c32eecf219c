// Messages of the engine's own video decoders (MPEG-4 Part 2, Motion JPEG).
// They go to standard output and never reach a caller; tests switch them off
// so that refused and broken streams do not flood their logs.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

namespace Talvo::Play {

// printf-style; a no-op while messages are switched off.
void DecoderMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// On by default; process-wide.
void SetDecoderMessages(bool on);

}  // namespace Talvo::Play
