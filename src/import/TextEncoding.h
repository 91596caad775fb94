#pragma once
// The code page of a learner's subtitle or text file. Players accept UTF-8
// (with or without a BOM), UTF-16 with a BOM, and the GBK files of Chinese
// subtitle sites; we tell them apart by the BOM and a strict UTF-8 check:
// GBK text of any length is almost never valid UTF-8, while UTF-8 Chinese
// read as GBK would be. Everything else in the importer works on UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace zelk::importer {

enum class TextEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Gbk };

struct DecodedText {
    TextEncoding encoding = TextEncoding::Utf8;
    std::string utf8;  // without the BOM
};

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// Detects and converts. nullopt for UTF-16 with an odd length or a broken
// surrogate pair, and for bytes that are neither UTF-8 nor GBK.
std::optional<DecodedText> decodeText(std::string_view bytes);

const char* encodingName(TextEncoding encoding);

}  // namespace zelk::importer
