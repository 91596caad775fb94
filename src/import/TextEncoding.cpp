/*
 * Turns the raw bytes of a text file into UTF-8 and records which encoding they had. decodeText
 * goes from the surest sign to the weakest: a BOM, then a NUL byte as a reason to refuse, then the
 * strict UTF-8 check, and GBK for what is left. UTF-16 is rebuilt into code points and written out
 * again by appendUtf8. Nothing is kept between calls.
 */
#include "import/TextEncoding.h"

#include <cstdint>

#include "common/Gbk.h"

namespace zelk::importer {

namespace {

// Expects a code point up to U+10FFFF that is not a surrogate; it does not check. U+4F60 takes the
// three-byte branch and gives E4 BD A0.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    // The bytes go through unsigned char, since a negative char would spread its sign bits over
    // the whole unit.
    auto unit = [&](std::size_t i) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // The low half takes bytes i + 2 and i + 3, so a high half at the very end is a broken
            // pair.
            if (i + 3 >= bytes.size()) return std::nullopt;
            std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
        appendUtf8(out, u);
    }
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int n = 0;
        std::uint32_t cp = 0, min = 0;
        // Bytes 80 to C1 and F5 to FF cannot start a character. min catches longer forms than
        // needed: E0 80 80 decodes to 0, below 0x800.
        if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07, min = 0x10000;
        else return false;
        // i + n is the index of the last byte of the character, so this refuses one cut off by the
        // end of the text.
        if (i + static_cast<std::size_t>(n) >= s.size()) return false;
        for (int k = 1; k <= n; ++k) {
            auto t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(n) + 1;
    }
    return true;
}

std::optional<DecodedText> decodeText(std::string_view bytes) {
    DecodedText d;
    if (startsWith(bytes, "\xEF\xBB\xBF")) {
        if (!isValidUtf8(bytes.substr(3))) return std::nullopt;
        d.encoding = TextEncoding::Utf8Bom;
        d.utf8 = std::string(bytes.substr(3));
        return d;
    }
    // Has to come before the NUL test, because ASCII letters in UTF-16 have a zero byte each.
    if (startsWith(bytes, "\xFF\xFE") || startsWith(bytes, "\xFE\xFF")) {
        bool big = bytes[0] == '\xFE';
        auto text = utf16ToUtf8(bytes.substr(2), big);
        if (!text) return std::nullopt;
        d.encoding = big ? TextEncoding::Utf16Be : TextEncoding::Utf16Le;
        d.utf8 = std::move(*text);
        return d;
    }
    // A NUL byte never occurs in a text file of either code page.
    if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
    // Plain ASCII passes here too and is reported as UTF-8, the default of DecodedText.
    if (isValidUtf8(bytes)) {
        d.utf8 = std::string(bytes);
        return d;
    }
    d.encoding = TextEncoding::Gbk;
    d.utf8 = gbkToUtf8(bytes);
    return d;
}

const char* encodingName(TextEncoding e) {
    switch (e) {
        case TextEncoding::Utf8: return "UTF-8";
        case TextEncoding::Utf8Bom: return "UTF-8 BOM";
        case TextEncoding::Utf16Le: return "UTF-16LE";
        case TextEncoding::Utf16Be: return "UTF-16BE";
        case TextEncoding::Gbk: return "GBK";
    }
    return "";
}

}  // namespace zelk::importer
