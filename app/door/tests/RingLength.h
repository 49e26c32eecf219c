// How long an unanswered door call rings on the phone: the length of the
// bundle's ring, "b.caf" (the ringing screen closes when it ends).
#pragma once

#include "platform/foundation/Audio.h"
#include "platform/foundation/Bundle.h"

namespace talvo::app::test {

inline double ringSeconds()
{
    namespace fd = platform::foundation;
    auto path = fd::Bundle::main().pathForResource("b", "caf");
    auto player = path ? fd::AudioPlayer::withContentsOfFile(*path) : nullptr;
    return player ? player->duration() : 0;
}

}  // namespace talvo::app::test
