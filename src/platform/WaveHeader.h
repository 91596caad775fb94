#pragma once
// The canonical 44-byte wave file header, shared by the device's capture and
// every file the audio engine writes.
#include <cstdint>

#include "common/Bytes.h"
#include "platform/WaveDevice.h"

namespace zelk {

Bytes makeWaveHeader(const WaveFormat& format, std::uint32_t dataBytes);

}  // namespace zelk
