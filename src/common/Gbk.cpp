/*
 * Converts text between GBK and UTF-8 through iconv and compares GBK strings without regard to the
 * case of ASCII letters. Each converter opens an Iconv for the one call and hands convert() a
 * callback that decides what happens at a bad sequence: put in a replacement and skip, or give up.
 * The comparisons work on copies from gbkUpper, which leaves double-byte characters untouched.
 */
#include "common/Gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace zelk {
namespace {

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (valid()) iconv_close(cd_);
    }
    // A copy would close the same descriptor a second time.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure as -1 cast to its handle type, not as null.
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as possible; on a bad sequence calls onBad(in, left)
    // which returns how many input bytes to skip and appends a replacement.
    template <typename OnBad>
    bool convert(std::string_view input, std::string& out, OnBad onBad) {
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        std::vector<char> buf(input.size() * 4 + 16);
        while (inLeft > 0) {
            char* o = buf.data();
            size_t oLeft = buf.size();
            size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            // iconv moves in and inLeft forward itself. What it converted before an error is valid
            // output, so it is appended before the result is looked at.
            out.append(buf.data(), buf.size() - oLeft);
            if (r != static_cast<size_t>(-1)) break;
            // The output buffer was full; it has just been emptied into out, so the conversion
            // goes on from where it stopped.
            if (errno == E2BIG) continue;
            // Puts the descriptor back into its initial state before the conversion resumes after
            // the bad bytes.
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            size_t skip = onBad(in, inLeft, out);
            if (skip == 0) return false;
            in += skip;
            inLeft -= skip;
        }
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
    std::string out;
    Iconv cv("UTF-8", "GBK");
    if (!cv.valid()) return std::string(gbk);
    cv.convert(gbk, out, [](const char* in, size_t left, std::string& o) -> size_t {
        o += "\xEF\xBF\xBD";
        // Skip a whole (broken) pair when a lead byte has a trail, else one byte.
        return (static_cast<unsigned char>(*in) >= 0x80 && left >= 2) ? 2 : 1;
    });
    return out;
}

std::optional<std::string> utf8ToGbk(std::string_view utf8) {
    std::string out;
    Iconv cv("GBK", "UTF-8");
    if (!cv.valid()) return std::nullopt;
    // A skip of 0 makes convert() stop at the first character that GBK cannot hold, and the
    // partial result is dropped.
    bool ok = cv.convert(utf8, out, [](const char*, size_t, std::string&) -> size_t { return 0; });
    if (!ok) return std::nullopt;
    return out;
}

std::string utf8ToGbkLossy(std::string_view utf8) {
    std::string out;
    Iconv cv("GBK", "UTF-8");
    if (!cv.valid()) return std::string(utf8);
    cv.convert(utf8, out, [](const char* in, size_t left, std::string& o) -> size_t {
        o += '?';
        // Skip one whole UTF-8 character.
        unsigned char c = static_cast<unsigned char>(*in);
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Held to the bytes left, since a character cut off at the end would otherwise make inLeft
        // wrap.
        return n <= left ? n : left;
    });
    return out;
}

std::string gbkUpper(std::string_view s) {
    std::string out(s);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // A trail byte can have the value of an ASCII letter, so it is passed over with its lead
        // byte: in D2 61 the 61 must not become 41.
        if (isGbkLeadByte(c)) {
            ++i;
            continue;
        }
        if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
    }
    return out;
}

bool gbkEqualsNoCase(std::string_view a, std::string_view b) {
    // Upper-casing keeps the length, so strings of different size are told apart without building
    // copies.
    return a.size() == b.size() && gbkUpper(a) == gbkUpper(b);
}

int gbkCompareNoCase(std::string_view a, std::string_view b) {
    std::string ua = gbkUpper(a), ub = gbkUpper(b);
    std::size_t n = std::min(ua.size(), ub.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so that bytes from 0x80 up sort after ASCII even where char is
        // signed.
        auto ca = static_cast<unsigned char>(ua[i]), cb = static_cast<unsigned char>(ub[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return ua.size() == ub.size() ? 0 : ua.size() < ub.size() ? -1 : 1;
}

}  // namespace zelk
