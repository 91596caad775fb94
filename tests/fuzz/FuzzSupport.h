#pragma once
// Shared by the libFuzzer targets. A target defines
//   std::vector<zelk::Bytes> zelkFuzzSeeds();   // valid files made by the writers
//   void zelkFuzzOne(const zelk::Bytes& input); // runs the reader on one input
// and includes this header once. When ZELK_FUZZ_SEEDS names a folder, the
// seeds are written there before fuzzing starts (./test passes the corpus).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Bytes.h"

std::vector<zelk::Bytes> zelkFuzzSeeds();
void zelkFuzzOne(const zelk::Bytes& input);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Damaged input is what the readers warn about: millions of warnings
    // would only slow the fuzzer down (ZELK_LOG set by hand wins).
    ::setenv("ZELK_LOG", "off", 0);
    if (const char* dir = std::getenv("ZELK_FUZZ_SEEDS")) {
        int n = 0;
        for (const auto& seed : zelkFuzzSeeds()) {
            std::ofstream out(std::filesystem::path(dir) / ("seed-" + std::to_string(n++)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zelkFuzzOne(zelk::Bytes(data, data + size));
    return 0;
}
