#include "library/Jpeg.h"

#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <vector>

namespace zelk {

namespace {

// libjpeg reports errors through error_exit, which must not return: we jump
// back to the caller's setjmp and give up on the picture.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr, int) {}  // warnings of damaged data are not printed

void cmykRowToRgb32(const std::uint8_t* in, std::uint32_t* out, int width, bool adobeInverted) {
    for (int x = 0; x < width; ++x, in += 4) {
        int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!adobeInverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Inverted CMYK as Adobe writes it: channel * K / 255 is the colour.
        out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// The libjpeg calls that can fail sit in small functions that hold only plain
// values between setjmp and a possible longjmp, so no destructor is skipped.
bool readHeader(jpeg_decompress_struct& cinfo, ErrorManager& err, std::span<const std::uint8_t> data,
                std::string* why) {
    if (setjmp(err.jump)) {
        if (why) *why = err.message;
        return false;
    }
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    return true;
}

bool isCmyk(const jpeg_decompress_struct& cinfo) {
    return cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
}

bool startDecompress(jpeg_decompress_struct& cinfo, ErrorManager& err, std::string* why) {
    if (setjmp(err.jump)) {
        if (why) *why = err.message;
        return false;
    }
    cinfo.out_color_space = isCmyk(cinfo) ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    return true;
}

// Rows go straight into the image, or through cmykRow for CMYK sources.
bool readRows(jpeg_decompress_struct& cinfo, ErrorManager& err, std::uint8_t* bits, std::size_t bytesPerLine,
              std::uint8_t* cmykRow, std::string* why) {
    if (setjmp(err.jump)) {
        if (why) *why = err.message;
        return false;
    }
    const int width = static_cast<int>(cinfo.output_width);
    while (cinfo.output_scanline < cinfo.output_height) {
        auto* line = bits + bytesPerLine * cinfo.output_scanline;
        JSAMPROW row = cmykRow ? cmykRow : line;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
        if (cmykRow) cmykRowToRgb32(cmykRow, reinterpret_cast<std::uint32_t*>(line), width, cinfo.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

bool decompress(jpeg_decompress_struct& cinfo, ErrorManager& err, std::span<const std::uint8_t> data, QImage& image,
                std::string* why) {
    if (!readHeader(cinfo, err, data, why)) return false;
    if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > kMaxJpegSide ||
        cinfo.image_height > kMaxJpegSide ||
        std::uint64_t{cinfo.image_width} * cinfo.image_height > kMaxJpegPixels) {
        if (why) *why = "picture size out of range";
        return false;
    }
    if (!startDecompress(cinfo, err, why)) return false;
    image = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), QImage::Format_RGB32);
    if (image.isNull()) {
        if (why) *why = "out of memory";
        return false;
    }
    std::vector<std::uint8_t> cmykRow(isCmyk(cinfo) ? std::size_t{cinfo.output_width} * 4 : 0);
    return readRows(cinfo, err, image.bits(), static_cast<std::size_t>(image.bytesPerLine()),
                    cmykRow.empty() ? nullptr : cmykRow.data(), why);
}

struct EncodeResult {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

bool compress(jpeg_compress_struct& cinfo, ErrorManager& err, const QImage& rgb, int quality, EncodeResult& out) {
    if (setjmp(err.jump)) return false;
    jpeg_mem_dest(&cinfo, &out.buffer, &out.size);
    cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
    cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

}  // namespace

QImage decodeJpeg(std::span<const std::uint8_t> data, std::string* why) {
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        if (why) *why = "not a JPEG";
        return {};
    }
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    jpeg_create_decompress(&cinfo);
    QImage image;
    bool ok = decompress(cinfo, err, data, image, why);
    jpeg_destroy_decompress(&cinfo);
    return ok ? image : QImage();
}

std::optional<Bytes> encodeJpeg(const QImage& image, int quality) {
    if (image.isNull()) return std::nullopt;
    QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    jpeg_create_compress(&cinfo);
    EncodeResult result;
    bool ok = compress(cinfo, err, rgb, quality, result);
    jpeg_destroy_compress(&cinfo);
    std::optional<Bytes> out;
    // After a failure the buffer pointer may be stale (libjpeg moves growing
    // buffers and tells us the new one only at the end), so it is not freed.
    if (ok && result.buffer) {
        out = Bytes(result.buffer, result.buffer + result.size);
        std::free(result.buffer);
    }
    return out;
}

}  // namespace zelk
