// What the talk tests measure of a talk the demo device kept (TalkKeeper's
// WAV): the sample rate and the strongest frequency of its loud part,
// measured by python3 with numpy (a Hann window and a parabola through the
// peak's three bins), so that the tone a test's microphone sent can be
// compared with what reached the device. Header only, for tests.
//     int rate; double hz; std::string why;
//     ASSERT_TRUE(talvo::demo::measureTalkTone(wav, scratchFolder, rate, hz, why)) << why;
#pragma once

#include <cstdio>
#include <string>

#include "tools/testsupport/TestSupport.h"

namespace talvo::demo {

inline bool measureTalkTone(const std::string& wav, const std::string& scratchFolder, int& rate, double& hz,
                            std::string& why)
{
    static const char* const kMeasure = R"(
import sys, wave, numpy as np
w = wave.open(sys.argv[1])
assert w.getnchannels() == 1 and w.getsampwidth() == 2, "not 16-bit mono"
rate = w.getframerate()
x = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(float)
loud = np.nonzero(np.abs(x) > 1000)[0]
assert len(loud) > rate // 2, "less than half a second of sound"
x = x[loud[0]:loud[-1] + 1]
x = x - x.mean()
s = np.abs(np.fft.rfft(x * np.hanning(len(x))))
k = int(np.argmax(s[1:-1])) + 1
a, b, c = s[k - 1], s[k], s[k + 1]
k = k + 0.5 * (a - c) / (a - 2 * b + c)
print(rate, k * rate / len(x))
)";
    const std::string script = scratchFolder + "/measure-tone.py";
    if (!talvo::test::writeFile(script, kMeasure)) {
        why = "cannot write " + script;
        return false;
    }
    const auto r = talvo::test::runCommand(talvo::test::python3() + " " + script + " " + wav, true);
    why = r.output;
    return r.status == 0 && std::sscanf(r.output.c_str(), "%d %lf", &rate, &hz) == 2;
}

}  // namespace talvo::demo
