// The play engine's runtime, as the rest of the engine builds on it: the
// system layer (locks, events, threads, files, clocks, library loading), the
// trace point and calendar helpers, the frame records, the memory pools, the
// render timer, file access for local and remote files, AES decryption of
// frame payloads, and the stream source that turns pushed bytes into queued
// frames. Everything lives in namespace Talvo::Play.
#pragma once

#include "play/core/FileEX.h"
#include "play/core/FileParser.h"
#include "play/core/FrameInfo.h"
#include "play/core/FrameQueue.h"
#include "play/core/MemPool.h"
#include "play/core/NetStreamSource.h"
#include "play/core/PlayTimer.h"
#include "play/core/Recorder.h"
#include "play/core/SFAes.h"
#include "play/core/SFFile.h"
#include "play/core/SFStreamParser.h"
#include "play/core/SFSystem.h"
#include "play/core/SFThread.h"
#include "play/core/SFUtils.h"
