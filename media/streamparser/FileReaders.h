// Choice of the container file readers (MP4, ASF, AVI, MKV, FLV) by the
// first bytes of a file.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstddef>

namespace Talvo::StreamParser {

class IFileAnalzyer;

// The reader for a file whose first `length` bytes are `head`, or null when
// they do not begin a container these readers know (the analyzer then lets
// the parser creator scan the file).
IFileAnalzyer* CreateContainerFileReader(const unsigned char* head, size_t length);

// The file reader of a format recognised by stream type (3 QXPT, 4 the
// frame-header format, 6 the older maker format, 14 AVI, 17 WAV, 18 FLV), as
// the parser creator hands out file readers: an IFileAnalzyer* as void*, or
// null when the type has no file reader.
void* CreateStreamFileReader(int streamType, int option);

}  // namespace Talvo::StreamParser
