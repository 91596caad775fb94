/*
 * Turns bytes into numbers and strings and back, least significant byte first, by shifting, so the
 * integers come out the same on any host. Reads go through need(), which checks the bytes left
 * before the position moves, so a failed read leaves the position where it was. Writes extend a
 * vector at its end, except patchU32, which goes back to an offset. Line splitting and a running
 * hash stand beside them as free functions.
 */
#include "common/Bytes.h"

#include <algorithm>
#include <cstring>

namespace zelk {

// Keeps the first reason only, as later failures tend to follow from it. The text must not be
// empty, because ok() tests just that.
void ByteReader::fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
}

bool ByteReader::need(std::size_t n) {
    if (!ok()) return false;
    // Compares with what is left instead of adding n to pos_, so a huge length read from a file
    // cannot wrap round. seek() and need() keep pos_ at or below size_, so the subtraction cannot
    // either.
    if (n > size_ - pos_) {
        fail("unexpected end of data at offset " + std::to_string(pos_) + " (need " +
             std::to_string(n) + " bytes, have " + std::to_string(size_ - pos_) + ")");
        return false;
    }
    return true;
}

bool ByteReader::seek(std::size_t pos) {
    if (!ok()) return false;
    // The end itself is a valid position: seek(size_) succeeds and the next one-byte read fails.
    if (pos > size_) {
        fail("offset " + std::to_string(pos) + " beyond end " + std::to_string(size_));
        return false;
    }
    pos_ = pos;
    return true;
}

bool ByteReader::skip(std::size_t n) {
    if (!need(n)) return false;
    pos_ += n;
    return true;
}

std::uint8_t ByteReader::u8() {
    if (!need(1)) return 0;
    return data_[pos_++];
}

std::uint16_t ByteReader::u16() {
    if (!need(2)) return 0;
    std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

std::uint32_t ByteReader::u32() {
    if (!need(4)) return 0;
    std::uint32_t v = 0;
    // Goes from the highest byte down: 78 56 34 12 builds 0x12, 0x1234, 0x123456, then 0x12345678.
    for (int i = 3; i >= 0; --i) v = (v << 8) | data_[pos_ + i];
    pos_ += 4;
    return v;
}

std::uint64_t ByteReader::u64() {
    if (!need(8)) return 0;
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | data_[pos_ + i];
    pos_ += 8;
    return v;
}

double ByteReader::f64() {
    std::uint64_t bits = u64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::string ByteReader::bytes(std::size_t n) {
    if (!need(n)) return {};
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
}

std::span<const std::uint8_t> ByteReader::view(std::size_t n) {
    if (!need(n)) return {};
    // Borrows the reader's buffer without copying, so the span is valid only while that buffer
    // lives unchanged.
    std::span<const std::uint8_t> s(data_ + pos_, n);
    pos_ += n;
    return s;
}

std::string ByteReader::pstring(std::size_t capacity) {
    if (!need(1 + capacity)) return {};
    std::size_t len = std::min<std::size_t>(data_[pos_], capacity);
    std::string s(reinterpret_cast<const char*>(data_ + pos_ + 1), len);
    // Moves by the field size, not the text length: with capacity 10 and length byte 3, 3
    // characters are returned and 11 bytes consumed.
    pos_ += 1 + capacity;
    return s;
}

void ByteWriter::u16(std::uint16_t v) {
    data_.push_back(static_cast<std::uint8_t>(v));
    data_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) data_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u64(bits);
}

void ByteWriter::bytes(std::string_view s) { data_.insert(data_.end(), s.begin(), s.end()); }

void ByteWriter::bytes(std::span<const std::uint8_t> s) { data_.insert(data_.end(), s.begin(), s.end()); }

void ByteWriter::padTo(std::size_t p) {
    // The test matters, since resize() to a smaller size would cut off data already written.
    if (data_.size() < p) data_.resize(p, 0);
}

void ByteWriter::pstring(std::string_view s, std::size_t capacity) {
    // A length byte holds at most 255, even in a wider field: 280 bytes of text with capacity 300
    // keep 255, and 45 zeros fill the rest.
    std::size_t len = std::min(s.size(), std::min<std::size_t>(capacity, 255));
    u8(static_cast<std::uint8_t>(len));
    bytes(s.substr(0, len));
    zeros(capacity - len);
}

void ByteWriter::patchU32(std::size_t at, std::uint32_t v) {
    if (at + 4 > data_.size()) data_.resize(at + 4, 0);
    for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // Takes CR LF as one end of line; "a", CR LF, CR LF, "b" thus gives "a", an empty line
            // and "b", not three empty lines between.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string joinCrLf(const std::vector<std::string>& lines, bool trailingCrLf) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (trailingCrLf || i + 1 < lines.size()) out += "\r\n";
    }
    return out;
}

// Passing an earlier result as h carries the hash on, so pieces hashed in turn give the value of
// the joined bytes.
std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t h) {
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace zelk
