// The process-wide entry-point tables through which codec classes reach their
// codec libraries: create, decode one input, release, and a filled flag. Each
// loader fills its table once (1 when filled); a class treats 0 as a missing
// codec library.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <mutex>

namespace Talvo::Play {

template <class Create, class Decode, class Release>
struct CodecEntryPoints {
    Create create = nullptr;
    Decode decode = nullptr;
    Release release = nullptr;
    bool loaded = false;
    std::once_flag once;

    // Fills the table on the first call; 1 once filled.
    int Load(Create c, Decode d, Release r)
    {
        std::call_once(once, [&] {
            create = c;
            decode = d;
            release = r;
            loaded = create && decode && release;
        });
        return loaded ? 1 : 0;
    }
};

}  // namespace Talvo::Play
