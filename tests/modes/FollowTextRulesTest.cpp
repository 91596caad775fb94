// The rules of screen 7 without a window: the sentence a run reads next, the
// position its fill follows and how its output is drawn.
#include <gtest/gtest.h>

#include "modes/FollowTextRules.h"

namespace zelk {
namespace {

using S = FollowTextState;

struct Line {
    bool text;
    std::int32_t length;
    std::uint8_t kind = 1;
};

void makeLesson(const std::vector<Line>& lines, std::vector<Sentence>& sentences, std::vector<SentenceStudy>& study) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Sentence s;
        s.kind = lines[i].kind;
        s.length = lines[i].length;
        sentences.push_back(s);
        SentenceStudy st{};
        st.firstRunEnglish = lines[i].text ? static_cast<std::uint16_t>(i + 1) : 0;
        study.push_back(st);
    }
}

TEST(FollowTextRules, NextSentenceGoesForwardOverTextWithSoundAndNeverWraps) {
    std::vector<Sentence> sentences;
    std::vector<SentenceStudy> study;
    // 1 a heading without sound, 2 read, 3 no text, 4 a kind of 16 or more with sound, 5 read.
    makeLesson({{true, 0}, {true, 900}, {false, 900}, {true, 400, 20}, {true, 1}}, sentences, study);
    const struct {
        int after, next;
    } cases[] = {{0, 2}, {-3, 2}, {1, 2}, {2, 4}, {3, 4}, {4, 5}, {5, 0}, {9, 0}};
    for (const auto& k : cases) EXPECT_EQ(nextFollowTextSentence(k.after, sentences, study), k.next) << k.after;

    std::vector<Sentence> none;
    std::vector<SentenceStudy> noneStudy;
    makeLesson({{true, 0}, {false, 500}}, none, noneStudy);
    EXPECT_EQ(nextFollowTextSentence(0, none, noneStudy), 0);
    // Records shorter than the sentence list: only the sentences with a record count.
    study.resize(1);
    EXPECT_EQ(nextFollowTextSentence(0, sentences, study), 0);
}

TEST(FollowTextRules, FillFollowsPlayOrRecordingByStateWhileEnglishShows) {
    const struct {
        S state;
        bool english;
        std::optional<std::int32_t> offset;
    } cases[] = {
        {S::LessonVoice, true, 100},       {S::Waiting, true, std::nullopt},
        {S::Speaking, true, 7},       {S::CompareVoice, true, 100},
        {S::CompareTake, true, 100},  {S::PlayTakes, true, 100},
        {S::Stopped, true, std::nullopt},             {S::LessonVoice, false, std::nullopt},
        {S::Speaking, false, std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(followTextFillOffset(k.state, k.english, 100, 7), k.offset) << int(k.state);
}

TEST(FollowTextRules, TakesAreDrawnAtTheRecordersRatioTheLeadSoundNotAtAll) {
    const struct {
        S state;
        int ratio;
    } cases[] = {{S::LessonVoice, 1}, {S::Waiting, 1}, {S::Speaking, 0}, {S::CompareVoice, 1},
                 {S::CompareTake, 2}, {S::PlayTakes, 2}};
    for (const auto& k : cases) EXPECT_EQ(followTextDrawRatio(k.state, 2), k.ratio) << int(k.state);
    EXPECT_EQ(followTextDrawRatio(S::PlayTakes, 0), 1);
}

}  // namespace
}  // namespace zelk
