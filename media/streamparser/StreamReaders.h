// Factory of the stream readers by stream type, shared by the analyzer's
// forced types and its recognition table.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include "media/streamparser/StreamParseBase.h"

namespace Talvo::StreamParser {

// The reader of stream type 3, 4, 5, 7, 8, 12, 14, 17, 18 or 20, or 6 for the
// older maker audio stream; null for another type or without memory.
IStreamAnalzyer* CreateStreamReader(int type, int option);

// The reader a forced stream type selects (the same set, without 6 and 17).
inline IStreamAnalzyer* CreateForcedReader(int type, int option)
{
    return (type == 6 || type == 17) ? nullptr : CreateStreamReader(type, option);
}

}  // namespace Talvo::StreamParser
