// The play engine's sound: the audio decoder framework with its codecs,
// audio output through the shared ring, microphone capture for talk, and the
// voice unit and audio session behind both. Everything lives in namespace
// Talvo::Play.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include "play/media/audio/AudioDecode.h"
#include "play/media/audio/AudioGlobal.h"
#include "play/media/audio/AudioRecorder.h"
#include "play/media/audio/AudioRender.h"
#include "play/media/audio/FramedCodecs.h"
#include "play/media/audio/LibraryCodecs.h"
#include "play/media/audio/SimpleCodecs.h"
