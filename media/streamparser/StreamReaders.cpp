/*
 * Maps a stream type number to a newly allocated reader behind the common IStreamAnalzyer
 * interface.
 */
#include "media/streamparser/StreamReaders.h"

#include <new>

#include "media/streamparser/AVIStream.h"
#include "media/streamparser/FLVStream.h"
#include "media/streamparser/OldStreams.h"
#include "media/streamparser/PSStream.h"
#include "media/streamparser/QXAVStream.h"
#include "media/streamparser/RTPStream.h"
#include "media/streamparser/TSStream.h"
#include "media/streamparser/WAVStream.h"

namespace Talvo::StreamParser {

// The caller owns the reader and can delete it through the interface, whose destructor is virtual.
// Init() is not called here. Null means an unhandled type or a failed allocation, with nothing to
// tell them apart.
IStreamAnalzyer* CreateStreamReader(int type, int option)
{
    switch (type) {
    case SP_STREAM_QXPT: return new (std::nothrow) CQXPTStream();
    case SP_STREAM_NEW: return new (std::nothrow) CNewStream();
    case SP_STREAM_HB: return new (std::nothrow) CHBStream(option);
    // 6 is the value of SP_STREAM_QXPT_AUDIO.
    case 6: return new (std::nothrow) CQXOldStream(option);
    case SP_STREAM_PS: return new (std::nothrow) CPSStream(option);
    case SP_STREAM_QXAV: return new (std::nothrow) CQXAVStream();
    case SP_STREAM_TS: return new (std::nothrow) CTSStream(option);
    case SP_STREAM_AVI: return new (std::nothrow) CAVIStream();
    case SP_STREAM_FLV: return new (std::nothrow) CFlvStream();
    case SP_STREAM_WAV: return new (std::nothrow) CWavStream();
    case SP_STREAM_RTP: return new (std::nothrow) CRTPStream(option);
    // Some named types end here too, such as SP_STREAM_ASF (9) and SP_STREAM_MP4 (15).
    default: return nullptr;
    }
}

}  // namespace Talvo::StreamParser
