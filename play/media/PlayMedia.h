// The play engine's decoding and drawing side: the decoder records and the
// reference frame pool, the video decoder front with its H.264 and H.265
// decoders over libavcodec, sliced pictures decoded on parallel workers, the
// video render with its OpenGL ES renderer, the snapshot writers (JPEG, BMP,
// TIFF), the fisheye library's function table, and the play method that
// paces decoded pictures and audio on the render timer. Everything lives in
// namespace Talvo::Play; the decoder records and codec entry points are
// plain C records and functions.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include "play/media/CodecEntryPoints.h"
#include "play/media/ColorSpace.h"
#include "play/media/DecodeTypes.h"
#include "play/media/FisheyeTable.h"
#include "play/media/ImageConvert.h"
#include "play/media/ImageProcessor.h"
#include "play/media/JpegEncode.h"
#include "play/media/MultiDecode.h"
#include "play/media/PlayMethod.h"
#include "play/media/RefFramePool.h"
#include "play/media/TiffPacket.h"
#include "play/media/VideoDecode.h"
#include "play/media/VideoAlgorithm.h"
#include "play/media/VideoDecoders.h"
#include "play/media/VideoOpenGLES.h"
#include "play/media/VideoRender.h"
