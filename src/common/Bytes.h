#pragma once
// Checked little-endian access to the binary formats. A reader never reads
// past its buffer: the first failure is remembered with its reason, and every
// later read returns zero, so a format reader can read a whole record and test
// ok() once.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

using Bytes = std::vector<std::uint8_t>;

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit ByteReader(std::span<const std::uint8_t> s) : data_(s.data()), size_(s.size()) {}
    explicit ByteReader(const Bytes& b) : data_(b.data()), size_(b.size()) {}

    std::size_t pos() const { return pos_; }
    std::size_t size() const { return size_; }
    std::size_t remaining() const { return size_ - pos_; }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    void fail(std::string why);

    bool seek(std::size_t pos);
    bool skip(std::size_t n);

    std::uint8_t u8();
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16();
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint64_t u64();
    double f64();

    // n raw bytes; empty on failure.
    std::string bytes(std::size_t n);
    std::span<const std::uint8_t> view(std::size_t n);

    // A length-prefixed string field of 1 + capacity bytes. A length byte above
    // the capacity is clamped to it; the whole field is consumed either way.
    std::string pstring(std::size_t capacity);

private:
    bool need(std::size_t n);

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    std::string error_;
};

class ByteWriter {
public:
    const Bytes& data() const { return data_; }
    Bytes take() { return std::move(data_); }
    std::size_t pos() const { return data_.size(); }

    void u8(std::uint8_t v) { data_.push_back(v); }
    void i8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
    void u16(std::uint16_t v);
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v);
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u64(std::uint64_t v);
    void f64(double v);
    void bytes(std::string_view s);
    void bytes(std::span<const std::uint8_t> s);
    void zeros(std::size_t n) { data_.insert(data_.end(), n, 0); }
    // Pads with zeros up to absolute position p (no-op when already past it).
    void padTo(std::size_t p);

    // Length byte (clamped to capacity) then capacity bytes, zero padded.
    void pstring(std::string_view s, std::size_t capacity);

    // Overwrites 4 bytes at an earlier position (offset fields written last).
    void patchU32(std::size_t at, std::uint32_t v);

private:
    Bytes data_;
};

// Lines separated by CR LF (a lone CR or LF also ends a line, as the text
// lists of the formats were written by tools that differ). A final line
// without terminator counts; a trailing terminator adds no empty line.
std::vector<std::string> splitLines(std::string_view text);
std::string joinCrLf(const std::vector<std::string>& lines, bool trailingCrLf = true);

// FNV-1a, 64 bits: a cheap fingerprint of bytes (not a cryptographic hash).
inline constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;
std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t h = kFnvOffset);

}  // namespace zelk
