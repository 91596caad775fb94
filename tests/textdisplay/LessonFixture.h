#pragma once
// An open lesson built in memory for the text display tests, measured with
// the fixed metric (9 px per ASCII byte, 19 px per Chinese character, 19 high).
#include <string>

#include "common/Gbk.h"
#include "library/LibraryTypes.h"
#include "textdisplay/TextLayout.h"

namespace zelk::test {

inline std::string gbk(const char* utf8) { return utf8ToGbk(utf8).value(); }

struct LessonFixture {
    OpenLesson lesson;
    LessonTitles titles{"T", gbk("标"), 900000};

    LessonFixture() { lesson.textList.push_back("(unused line 0)"); }

    // Sentence n (1-based, returned) starts at n * 1000 and lasts 800 bytes.
    int add(int kind, const std::string& english, const std::string& chinese = {}, int number = 0) {
        Sentence s;
        s.kind = static_cast<std::int16_t>(kind);
        s.number = static_cast<std::int16_t>(number);
        int n = static_cast<int>(lesson.sentences.size()) + 1;
        s.start = n * 1000;
        s.length = 800;
        s.englishText = english.empty() ? -1 : textIndex(english);
        s.chineseText = chinese.empty() ? 0 : textIndex(chinese);
        lesson.sentences.push_back(s);
        return n;
    }
    std::int16_t textIndex(const std::string& text) {
        lesson.textList.push_back(text);
        return static_cast<std::int16_t>(lesson.textList.size() - 1);
    }
    Sentence& sentence(int n) { return lesson.sentences[static_cast<std::size_t>(n - 1)]; }
};

// The geometry and text of a run, for tables of expected runs.
struct RunBox {
    int x, y, right, bottom;
    std::string text;
    bool operator==(const RunBox&) const = default;
};

inline RunBox boxOf(const TextRun& r) { return {r.x, r.y, r.right, r.bottom, r.text}; }

inline std::vector<RunBox> boxesOf(const PaneLayout& pane) {
    std::vector<RunBox> out;
    for (const auto& r : pane.runs) out.push_back(boxOf(r));
    return out;
}

inline std::ostream& operator<<(std::ostream& os, const RunBox& b) {
    return os << "(" << b.x << "," << b.y << "," << b.right << "," << b.bottom << ",\"" << gbkToUtf8(b.text) << "\")";
}

}  // namespace zelk::test
