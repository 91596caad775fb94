#pragma once
// StudyState: the main window's single record of what the learner is doing.
// Every study screen reads and writes it on the UI thread.
#include <array>
#include <cstdint>

#include "modes/ModeStates.h"

namespace zelk {

// The shown languages of the study state (with two flags the format keeps).
struct StudyDisplayFlags {
    bool english = true;
    bool chinese = true;
    bool third = false;
    bool fourth = false;
};

struct StudyState {
    std::uint8_t PracticeMode = ModeStartScreen;
    std::uint8_t ModeState = kStoppedState;
    std::uint16_t HintPage = 0;
    std::int32_t CurrentLesson = 0;    // 1-based into the lesson table, 0 = none
    std::int32_t ResumeSentence = 1;   // 1-based
    StudyDisplayFlags Display;
    // English shown / Chinese shown per mode; index 0 unused, 1..9 used.
    std::array<bool, 10> ModeEnglish{{false, true, true, false, true, true, true, true, true, true}};
    std::array<bool, 10> ModeChinese{{false, true, true, true, true, true, true, false, false, true}};
    bool RunActive = false;
    std::int32_t DiscardedRecordingCount = 0;
    std::int64_t PendingContentId = 0;
    // Sentence timing of the screens (text layout and mode engine).
    std::int32_t SentenceCursor = 1;
    std::int32_t CurrentSentenceKey = -1;
    std::int32_t PlayPosition = 0;
    std::int32_t PlayRangeStart = 0;
    std::int32_t PlayRangeEnd = 0;
};

}  // namespace zelk
