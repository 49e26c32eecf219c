// Writes the demo device's seeds of the device-side fuzz targets:
//   netsdk_fuzz_seeds <corpus folder>
// fills <folder>/receive, login, json and text (seed-N files).
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/netsdk-fuzz-seeds/NetsdkFuzzSeeds.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const netsdkfuzz::Seeds seeds = netsdkfuzz::MakeDeviceSeeds();
    const std::pair<const char*, const std::vector<std::string>*> sets[] = {
        {"receive", &seeds.receive}, {"login", &seeds.login}, {"json", &seeds.json}, {"text", &seeds.text}};
    for (const auto& [name, list] : sets) {
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / name;
        std::filesystem::create_directories(folder);
        for (std::size_t i = 0; i < list->size(); ++i) {
            std::ofstream((folder / ("seed-" + std::to_string(i))).string(), std::ios::binary) << (*list)[i];
        }
        std::printf("%s: %zu seeds\n", name, list->size());
    }
    return seeds.receive.empty() ? 1 : 0;
}
