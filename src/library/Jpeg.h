#pragma once
// JPEG through libjpeg-turbo: the pictures of book lists, lessons, the
// resource pack and the banner are decoded here, the text export frames are
// encoded here. Damaged data gives a null image, never a crash or a read past
// the buffer.
#include <QImage>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/Bytes.h"

namespace zelk {

// Pictures larger than this (either side, in pixels) are refused: a header
// can claim 65535 x 65535 in a few bytes.
inline constexpr int kMaxJpegSide = 16384;
inline constexpr std::uint64_t kMaxJpegPixels = 64ull << 20;

// Decodes to QImage::Format_RGB32 (grey, RGB, YCbCr and CMYK/YCCK sources);
// a null image with why set on failure.
QImage decodeJpeg(std::span<const std::uint8_t> data, std::string* why = nullptr);

// Encodes an image as a baseline JPEG; quality 1..100 (clamped). nullopt for a
// null image or an encoder failure.
std::optional<Bytes> encodeJpeg(const QImage& image, int quality = 90);

}  // namespace zelk
