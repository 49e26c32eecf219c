// The media side of the platform layer: the OpenGL ES drawable layer the
// play engine draws video into, screen pictures, picture files and
// thumbnails, the camera fed from picture files with QR decoding, the photo
// album and the outboxes, and the phone's sound hardware set up for the
// driver.
#pragma once

#include "platform/media/Album.h"
#include "platform/media/AudioDevice.h"
#include "platform/media/Camera.h"
#include "platform/media/DrawableLayer.h"
#include "platform/media/Pictures.h"
#include "platform/media/QRDecoder.h"
#include "platform/media/ScreenPicture.h"
