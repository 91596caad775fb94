// Wave headers of the files the client plays or records from: noise files,
// the microphone file of the simulated device, lesson audio. The format and
// length read stay within the bytes given.
#include <cstdlib>

#include "FuzzSupport.h"
#include "audio/AudioFiles.h"

using namespace zelk;

std::vector<Bytes> zelkFuzzSeeds() {
    Bytes mono = makeWaveHeader(WaveFormat{1, 1, 11025, 22050, 2, 16}, 4096);
    mono.resize(mono.size() + 4096, 7);
    Bytes stereo = makeWaveHeader(WaveFormat{1, 2, 44100, 176400, 4, 16}, 16);
    stereo.resize(stereo.size() + 16, 1);
    return {mono, stereo, Bytes(mono.begin(), mono.begin() + 30)};
}

void zelkFuzzOne(const Bytes& input) {
    auto info = parseWaveHeader(input.data(), input.size());
    if (!info) return;
    if (info->dataLength < 0) std::abort();
}
