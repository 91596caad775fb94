#pragma once
// Phonetic transcriptions are stored as X-SAMPA between slashes, because the
// GBK code page of the dictionary and word files has no IPA symbols; they are
// turned into IPA only to be drawn.
#include <QString>
#include <string_view>

namespace zelk {

// X-SAMPA (ASCII) to IPA. Longest symbol first ("r\" before "r", "@`"
// before "@"); characters without an X-SAMPA meaning are kept as they are,
// so the slashes and spaces around a transcription survive.
QString xsampaToIpa(std::string_view xsampa);

// The word trainer's phonetic line: " / " transcription " / ", the
// transcription drawn as IPA without the slashes it is stored between (so
// the learner reads "/ 'trɪp /", not "/ /'trɪp/ /"); empty for none.
QString framedTranscription(std::string_view stored);

// A dictionary entry line that holds a transcription: "/.../" with at least
// one character between the slashes and nothing but ASCII inside.
bool isPhoneticLine(std::string_view line);

// The face the IPA is drawn with: one that has the IPA Extensions block.
inline constexpr const char* kPhoneticFamily = "DejaVu Serif";

}  // namespace zelk
