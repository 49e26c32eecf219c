// The process-wide owner of the voice unit that playback and capture share,
// and of the audio session set-up: play-and-record, the loudspeaker unless a
// headset is plugged in, re-routing when one comes or goes, and recovery
// after an interruption. Made on first use, never destroyed.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <string>

#include "platform/audio/Audio.h"

namespace Talvo::Play {

class CAudioGlobal {
public:
    static CAudioGlobal* Instance();

    talvo::platform::audio::VoiceUnit* GetAudioUnit() { return m_unit.get(); }
    bool HasHeadset();
    void ResetOutputTarget();

    // The session's listeners.
    static void propListener(void* clientData, int reason);
    static void interruptionListener(void* clientData, unsigned state);

    // Retries of the session activation when an interruption ends, and the
    // wait before each.
    static constexpr int kActivationRetries = 10;
    static constexpr unsigned kActivationRetryWaitUs = 200000;

private:
    CAudioGlobal();
    std::unique_ptr<talvo::platform::audio::VoiceUnit> m_unit;
};

}  // namespace Talvo::Play
