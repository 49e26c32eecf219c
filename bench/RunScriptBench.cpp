// `bash scripts/run` on an up-to-date release tree: the time from the
// command to the app's first console command (setup's package check, the
// build's stale check, the fresh sandbox and bundle, the demo device up,
// the app launched and settled), beside the stale check alone that the run
// pays (`cmake --build --preset release` of its two programs, a no-op); and
// the whole default script from the command to its exit.
//
//   build/release/bench/bench_run_script      (needs port 37777 free)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/PairRatio.h"
#include "bench/ProcessRun.h"

namespace {

namespace tb = talvo::bench;

std::string g_root;
int g_runs = 0;

std::string runCommand(const std::string& script)
{
    std::string out = g_root + "/run" + std::to_string(++g_runs);
    std::string c = "cd " + tb::quoted(TALVO_SOURCE_DIR) + " && bash scripts/run --out " + tb::quoted(out);
    if (!script.empty()) c += " --script " + tb::quoted(script);
    return c + " </dev/null 2>&1";
}

// Seconds from the start of `command` to its first line that begins with
// `mark` (the whole run read to its end); -1 when it failed or never
// printed the mark.
double untilLine(const std::string& command, const std::string& mark)
{
    const auto t0 = std::chrono::steady_clock::now();
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return -1;
    double at = -1;
    char line[8192];
    while (std::fgets(line, sizeof line, p)) {
        if (at < 0 && std::string(line).rfind(mark, 0) == 0)
            at = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    return ::pclose(p) == 0 ? at : -1;
}

double staleCheck()
{
    return tb::runProcess("cd " + tb::quoted(TALVO_SOURCE_DIR) +
                          " && cmake --build --preset release --target talvo-app demo-device >/dev/null 2>&1")
        .seconds;
}

void BM_DefaultScript(benchmark::State& state)
{
    for (auto _ : state) {
        const double s = tb::runProcess(runCommand("") + " >/dev/null").seconds;
        if (s < 0) {
            state.SkipWithError("scripts/run failed");
            break;
        }
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_DefaultScript)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    g_root = std::filesystem::temp_directory_path() / ("talvo-runbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_root);
    const std::string first = g_root + "/first.script";
    if (FILE* f = std::fopen(first.c_str(), "w")) {
        std::fputs("screen\nquit\n", f);
        std::fclose(f);
    }
    // Brings the tree up to date (and the clips made) before any timing.
    if (tb::runProcess(runCommand(first) + " >/dev/null").seconds < 0) {
        std::fprintf(stderr, "bash scripts/run failed (is port 37777 free?)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    tb::PairTimes t;
    if (tb::alternate(
            5, [&] { return untilLine(runCommand(first), "> "); }, staleCheck, t))
        tb::printPair("bash scripts/run to the first command", "command to the app's first console command",
                      "no-op cmake --build --preset release of talvo-app and demo-device", t);
    else std::printf("bash scripts/run to the first command: a side failed\n");
    std::printf("beyond the stale check: %.3f s (medians), limit 2 s\n",
                tb::medianOf(t.ours) - tb::medianOf(t.theirs));
    std::filesystem::remove_all(g_root);
    return 0;
}
