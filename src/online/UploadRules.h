#pragma once
// The upload panel's rules: which sets of takes are complete, the row
// captions, and the FileName and ContentType texts of an upload.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/LibraryTypes.h"

namespace zelk {

// Rows 1..3 carry UploadKind 2, 3, 4 (the take slot of SentenceStudy).
inline constexpr int uploadKindOfRow(int row) { return row + 1; }

// UTF-8 caption of row 1..3; row 1 is empty for a song lesson.
std::string uploadRowCaption(int row, bool song);

// hasTake(segment number): whether that recording segment holds a take.
bool uploadRowComplete(int row, bool song, const std::vector<Sentence>& sentences,
                       const std::vector<SentenceStudy>& study, const std::function<bool(int)>& hasTake);

// member name "." lesson ID "_" kind ".mp3"
std::string uploadFileName(const SignInRecord& member, std::int32_t lessonId, int kind);
// name "." ID "." code "." (empty) "." lesson ID "." kind
std::string uploadContentType(const SignInRecord& member, std::int32_t lessonId, int kind);

// Whether the member's name and code may go into a query unescaped.
bool uploadIdentityUsable(const SignInRecord& member);

}  // namespace zelk
