#pragma once
// Sounds made by lessonkit itself: the backing of the song lessons, the
// intro chime and the background noises. All of it is deterministic (a fixed
// pseudo-random generator), so a rebuild makes identical files.
#include <cstdint>
#include <string>
#include <vector>

#include "Kit.h"

namespace zelk::kit {

// Small deterministic generator (xorshift), uniform in [-1, 1).
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1) {}
    double next();

private:
    std::uint32_t state_;
};

// A backing track: one chord per bar, four beats a bar (bass, soft pad,
// kick and hi-hat). chords are names such as "C", "Am", "F#m", "G7".
Pcm synthBacking(const std::vector<std::string>& chords, int bars, int tempo);

// Samples in one bar at the tempo.
std::size_t barSamples(int tempo);

// The intro sound: a short rising chime.
Pcm synthChime();

struct NoiseRecording {
    std::string name;   // file name without extension
    std::string label;  // shown in the noise list
    Pcm pcm;            // 22050 Hz
};

// The noises offered by the service and bundled with the client.
NoiseRecording synthRain(double seconds);
NoiseRecording synthTraffic(double seconds);
NoiseRecording synthOfficeHum(double seconds);
NoiseRecording synthWind(double seconds);  // published as 11025 Hz 8-bit
// A cafe: voices (speech given by the caller) far away, with cups and plates.
NoiseRecording synthCafe(const std::vector<Pcm>& voices, double seconds);

// An 11025 Hz 8-bit unsigned wave file of pcm (every second sample, low-passed).
Bytes wave8At11025(const Pcm& pcm22050);

}  // namespace zelk::kit
