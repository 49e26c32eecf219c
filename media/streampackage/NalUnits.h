// NAL unit types of H.264 and H.265 that the parsers tell apart (ITU-T
// H.264 and H.265, table 7-1 of each).
#pragma once

namespace nalunit {

// H.264: the type is the low five bits of the NAL header byte.
enum Avc : int {
    kAvcSlice = 1,
    kAvcIdrSlice = 5,
    kAvcSei = 6,
    kAvcSps = 7,
    kAvcPps = 8,
    kAvcAccessUnitDelimiter = 9,
};

// H.265: the type is bits 1-6 of the first NAL header byte.
enum Hevc : int {
    kHevcTrailN = 0,
    kHevcRaslR = 9,      // the last of the non-random-access slices
    kHevcBlaWLp = 16,    // the first of the random-access slices
    kHevcCra = 21,       // the last of them
    kHevcVps = 32,
    kHevcSps = 33,
    kHevcPps = 34,
    kHevcAccessUnitDelimiter = 35,
    kHevcPrefixSei = 39,
};

constexpr bool IsAvcSlice(int t) { return t == kAvcSlice || t == kAvcIdrSlice; }
// SEI, parameter sets and delimiter: units that open an access unit.
constexpr bool IsAvcUnitStart(int t) { return t >= kAvcSei && t <= kAvcAccessUnitDelimiter; }
// The slice segment types in use: 0-9 and the random-access 16-21.
constexpr bool IsHevcSlice(int t) { return t <= kHevcRaslR || (t >= kHevcBlaWLp && t <= kHevcCra); }
// Parameter sets, delimiter and prefix SEI: units that open an access unit.
constexpr bool IsHevcUnitStart(int t) { return (t >= kHevcVps && t <= kHevcAccessUnitDelimiter) || t == kHevcPrefixSei; }

}  // namespace nalunit
