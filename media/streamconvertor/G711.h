// G.711 A-law and µ-law: table decoders and the matching encoders, shared by
// the stream converter's audio recoders and the play engine's audio path.
#pragma once

// Results of the decoders and encoders.
enum G711Result {
    G711_OK = 1,
    G711_ERR_NULL = -1,    // a pointer is null
    G711_ERR_LENGTH = -2,  // the length is 0 or less
};

extern "C" {

// Expands inLen A-law bytes into 16-bit samples at out; *outLen receives the
// output length in bytes (2 x inLen). out must hold inLen samples.
int g711a_Decode(const unsigned char* in, short* out, int inLen, int* outLen);
// The same for µ-law.
int g711u_Decode(const unsigned char* in, short* out, int inLen, int* outLen);

// Compresses `samples` 16-bit samples into as many A-law bytes at out;
// *outLen receives the byte count.
int g711a_Encode(const short* in, unsigned char* out, int samples, int* outLen);
// The same for µ-law.
int g711u_Encode(const short* in, unsigned char* out, int samples, int* outLen);

}  // extern "C"

namespace Talvo {
namespace StreamConvertor {

// One sample each way.
short AlawToLinear(unsigned char a);
short UlawToLinear(unsigned char u);
unsigned char LinearToAlaw(short pcm);
unsigned char LinearToUlaw(short pcm);

}  // namespace StreamConvertor
}  // namespace Talvo
