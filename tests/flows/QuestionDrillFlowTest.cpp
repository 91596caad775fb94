// Screen 10's rules as tables: Start keeping the answers, a section's three
// parts (its sentences played with its answers emptied, its questions alone
// marked, its first sentence shown on screen 1), which part a press is, the
// marked look of the drilled section, Stop's erased paper, Submit keeping the
// drilled section and Show key leaving the playback running.
#include <functional>
#include <optional>

#include "PaperFlowFixture.h"
#include "modes/QuestionDrillFlow.h"
#include "modes/TestSession.h"

namespace zelk {

inline std::ostream& operator<<(std::ostream& os, const QuestionDrillFlow::ShowCurrentAnswer&) {
    return os << "ShowCurrentAnswer";
}
inline std::ostream& operator<<(std::ostream& os, const QuestionDrillFlow::ShowSourceText& e) {
    return os << "ShowSourceText(" << e.sentence << "," << e.from << "," << e.to << ")";
}

namespace flowtest {
namespace {

using namespace zelk::flow;
using Drill = QuestionDrillFlow;
using Effects = QuestionDrillFlow::Effects;
using Paper = TestPaperFlow;
using Answers = std::vector<std::string>;
constexpr auto kOpen = stateByte(PaperState::Open);
constexpr auto kAnswering = stateByte(PaperState::Answering);
constexpr auto kMarked = stateByte(PaperState::Marked);
constexpr auto kKey = stateByte(PaperState::ShowingKey);
constexpr auto kStopped = stateByte(PaperState::Stopped);
constexpr std::int32_t kLessonEnd = 6000;

// The paper of the fixture lesson: section 1 hears sentences 1-2 (1000..2800)
// and asks questions 1 and 2 here, section 2 hears sentence 3 and asks
// question 2, section 3 hears sentence 5 and asks question 3.
struct DrillBench {
    PaperLesson paperLesson;
    FlowState st;
    TestSession session{nullptr};
    TestPaperFlow paper{session};
    QuestionDrillFlow flow{st.text, paper};

    DrillBench() {
        session.sync(&paperLesson.lesson, true);
        session.paper.sections[0].questionCount = 2;
    }
    PaperSection& section(int k) { return session.paper.sections[static_cast<std::size_t>(k - 1)]; }
    Drill::Lesson lesson() const {
        Drill::Lesson in;
        in.sentences = &paperLesson.lesson.sentences;
        in.recorded = true;
        in.start = 0;
        in.end = kLessonEnd;
        return in;
    }
};
struct QuestionDrill : ::testing::Test, DrillBench {};

TEST_F(QuestionDrill, EnteringOpensThePaperWithNoSectionDrilled) {
    session.currentQuestion = 2;
    session.drillSection = 3;
    EXPECT_EQ(flow.entered(),
              (Effects{SetState{kOpen}, Paper::ClearBox{}, Paper::RefreshPaper{}, Paper::ShowLabel{}, RefreshLights{}}));
    EXPECT_EQ(session.currentQuestion, 0);
    EXPECT_EQ(session.drillSection, 0);
}

// Start keeps every answer (the box shows question 1's) and the drilled
// section, and plays whatever range the screen gives it.
TEST_F(QuestionDrill, StartKeepsTheAnswersAndPlaysTheGivenRange) {
    session.current = {"four", "B", ""};
    session.drillSection = 3;
    session.currentQuestion = 3;
    EXPECT_EQ(flow.startPressed(5000, 5800),
              (Effects{StopVoice{}, SetRunActive{true}, SetState{kAnswering}, Drill::ShowCurrentAnswer{},
                       Paper::RefreshPaper{}, RefreshLights{}, Paper::ScrollToBox{}, Paper::ShowLabel{},
                       PlayRange{5000, 5800}}));
    EXPECT_EQ(session.currentQuestion, 1);
    EXPECT_EQ(session.current, (Answers{"four", "B", ""}));
    EXPECT_EQ(session.drillSection, 3);
}

TEST_F(QuestionDrill, APressIsThePartUnderItOnASectionThePaperHas) {
    struct Case {
        int section, part;
        std::optional<DrillPart> is;
    };
    const Case cases[] = {
        {1, 0, DrillPart::Play},       {1, -1, DrillPart::Play},         {2, 1, DrillPart::Submit},
        {3, 2, DrillPart::SourceText}, {3, 3, DrillPart::SourceText},    {0, 0, std::nullopt},
        {4, 1, std::nullopt},          {-1, 2, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(flow.partOf(c.section, c.part), c.is) << c.section << "/" << c.part;
    EXPECT_TRUE(Drill::storesBox(DrillPart::Play));
    EXPECT_TRUE(Drill::storesBox(DrillPart::Submit));
    EXPECT_FALSE(Drill::storesBox(DrillPart::SourceText));
    // A section the paper does not have does nothing at all.
    session.current = {"a", "b", "c"};
    EXPECT_EQ(flow.sectionPressed(4, DrillPart::Play, lesson()), Effects{});
    EXPECT_EQ(session.current, (Answers{"a", "b", "c"}));
}

// The play part: the section's questions emptied and the first current, the
// section drilled, its span the play range and heard when it has sound.
TEST_F(QuestionDrill, PlayingASectionEmptiesItsAnswersAndPlaysItsSpan) {
    const Effects head{StopVoice{},       SetRunActive{true}, SetState{kAnswering}, Paper::ClearBox{},
                       Paper::RefreshPaper{}, Paper::ScrollToBox{}, RefreshLights{}, Paper::ShowLabel{}};
    struct Row {
        const char* what;
        int section;
        std::function<void(DrillBench&, Drill::Lesson&)> setUp;
        Answers answers;
        int question;
        std::optional<PlayRange> play;  // the range heard
        std::int32_t playFrom, playTo;  // the text state's play range after
    };
    const auto none = [](DrillBench&, Drill::Lesson&) {};
    const Row rows[] = {
        {"section 1: two sentences, two questions", 1, none, {"", "", "c"}, 1, PlayRange{1000, 2800}, 1000, 2800},
        {"section 2", 2, none, {"a", "", "c"}, 2, PlayRange{3000, 3800}, 3000, 3800},
        {"section 3", 3, none, {"a", "b", ""}, 3, PlayRange{5000, 5800}, 5000, 5800},
        {"no lesson record: nothing heard", 2, [](DrillBench&, Drill::Lesson& in) { in.recorded = false; },
         {"a", "", "c"}, 2, std::nullopt, -7, -7},
        {"no open lesson", 2, [](DrillBench&, Drill::Lesson& in) { in.sentences = nullptr; }, {"a", "", "c"}, 2,
         std::nullopt, -7, -7},
        {"a section without sentences", 2, [](DrillBench& t, Drill::Lesson&) { t.section(2).sentenceCount = 0; },
         {"a", "", "c"}, 2, std::nullopt, -7, -7},
        {"its sentences outside the lesson: the range set, nothing heard", 2,
         [](DrillBench& t, Drill::Lesson&) { t.section(2).firstSentence = 9; }, {"a", "", "c"}, 2, std::nullopt,
         kLessonEnd, 0},
        {"a section without questions empties none", 3,
         [](DrillBench& t, Drill::Lesson&) { t.section(3).questionCount = 0; }, {"a", "b", "c"}, 3,
         PlayRange{5000, 5800}, 5000, 5800},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        DrillBench t;
        t.session.current = {"a", "b", "c"};
        t.st.text.playFrom = t.st.text.playTo = -7;
        Drill::Lesson in = t.lesson();
        r.setUp(t, in);
        Effects want = head;
        if (r.play) want.push_back(*r.play);
        EXPECT_EQ(t.flow.sectionPressed(r.section, DrillPart::Play, in), want);
        EXPECT_EQ(t.session.current, r.answers);
        EXPECT_EQ(t.session.currentQuestion, r.question);
        EXPECT_EQ(t.session.drillSection, r.section);
        EXPECT_EQ(t.st.text.playFrom, r.playFrom);
        EXPECT_EQ(t.st.text.playTo, r.playTo);
    }
}

// The submit part marks and scores the section's questions alone, shows no
// score and leaves the other answers as they are.
TEST_F(QuestionDrill, SubmittingASectionMarksItsQuestionsAlone) {
    const Effects head{StopVoice{},          SetRunActive{false}, SetState{kMarked},  Paper::ClearBox{},
                       Paper::RefreshPaper{}, RefreshLights{},     Paper::ShowLabel{}};
    struct Row {
        const char* what;
        int section;
        int questions;  // the section's question count
        std::vector<int> awards;
        Answers submitted;
    };
    const Row rows[] = {
        {"section 1: right and wrong", 1, 2, {4, 1}, {"Three", "c", ""}},
        {"section 3: not answered", 3, 1, {}, {"", "", ""}},
        // A count of -1 would mark the whole paper.
        {"a section without questions", 2, 0, {}, {"", "", ""}},
        {"a section with a negative count", 2, -1, {}, {"", "", ""}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        DrillBench t;
        t.section(r.section).questionCount = r.questions;
        t.session.current = {"Three", "c", ""};
        t.session.currentQuestion = 2;
        Effects want = head;
        for (int n : r.awards) want.push_back(Paper::AwardPoints{n});
        EXPECT_EQ(t.flow.sectionPressed(r.section, DrillPart::Submit, t.lesson()), want);
        EXPECT_EQ(t.session.submitted, r.submitted);
        EXPECT_EQ(t.session.current, (Answers{"Three", "c", ""}));
        EXPECT_EQ(t.session.currentQuestion, 0);
        EXPECT_EQ(t.session.drillSection, r.section);
    }
}

TEST_F(QuestionDrill, TheSourceTextPartShowsTheSectionsFirstSentenceOnScreen1) {
    struct Row {
        const char* what;
        std::function<void(DrillBench&, Drill::Lesson&)> setUp;
        Effects effects;
    };
    const Row rows[] = {
        {"its first sentence", [](DrillBench&, Drill::Lesson&) {},
         {StopVoice{}, Drill::ShowSourceText{3, 3000, 3800}}},
        {"no open lesson: only stopped", [](DrillBench&, Drill::Lesson& in) { in.sentences = nullptr; },
         {StopVoice{}}},
        {"a lesson record is not needed", [](DrillBench&, Drill::Lesson& in) { in.recorded = false; },
         {StopVoice{}, Drill::ShowSourceText{3, 3000, 3800}}},
        {"no sentences", [](DrillBench& t, Drill::Lesson&) { t.section(2).sentenceCount = 0; }, {StopVoice{}}},
        {"a sentence the lesson does not have", [](DrillBench& t, Drill::Lesson&) { t.section(2).firstSentence = 6; },
         {StopVoice{}}},
        {"no first sentence", [](DrillBench& t, Drill::Lesson&) { t.section(2).firstSentence = 0; }, {StopVoice{}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        DrillBench t;
        t.session.current = {"a", "b", "c"};
        t.session.currentQuestion = 3;
        t.session.drillSection = 1;
        Drill::Lesson in = t.lesson();
        r.setUp(t, in);
        EXPECT_EQ(t.flow.sectionPressed(2, DrillPart::SourceText, in), r.effects);
        // The paper stays as it was.
        EXPECT_EQ(t.session.current, (Answers{"a", "b", "c"}));
        EXPECT_EQ(t.session.currentQuestion, 3);
        EXPECT_EQ(t.session.drillSection, 1);
    }
}

TEST_F(QuestionDrill, TheMarkedLookCoversTheDrilledSectionOrTheWholePaper) {
    struct Case {
        int drilled;
        std::vector<bool> marked;  // questions 1..3
    };
    const Case cases[] = {
        {0, {true, true, true}}, {1, {true, true, false}}, {3, {false, false, true}}, {4, {true, true, true}},
    };
    for (const Case& c : cases) {
        session.drillSection = c.drilled;
        for (int q = 1; q <= 3; ++q)
            EXPECT_EQ(flow.markedLook(q), c.marked[static_cast<std::size_t>(q - 1)]) << c.drilled << "/" << q;
    }
}

TEST_F(QuestionDrill, StopErasesThePaperAndEndsTheDrill) {
    flow.sectionPressed(2, DrillPart::Play, lesson());
    session.current = {"a", "b", "c"};
    EXPECT_EQ(flow.stopPressed(),
              (Effects{SetRunActive{false}, SetState{kStopped}, StopVoice{}, SetState{kOpen}, Paper::ClearBox{},
                       Paper::RefreshPaper{}, RefreshLights{}, Paper::ShowLabel{}}));
    EXPECT_EQ(session.current, (Answers{"", "", ""}));
    EXPECT_EQ(session.currentQuestion, 0);
    EXPECT_EQ(session.drillSection, 0);
}

// Submit marks the whole paper with no clock to stop; the drilled section
// stays, so the marked look stays on it.
TEST_F(QuestionDrill, SubmitMarksThePaperAndKeepsTheDrilledSection) {
    flow.sectionPressed(1, DrillPart::Play, lesson());
    session.current = {"three", "c", "nine"};
    EXPECT_EQ(flow.submitPressed(),
              (Effects{SetState{kStopped}, StopVoice{}, SetRunActive{false}, SetState{kMarked}, Paper::ClearBox{},
                       Paper::ShowLabel{}, Paper::AwardPoints{4}, Paper::AwardPoints{1}, Paper::AwardPoints{4},
                       Paper::RefreshPaper{}, RefreshLights{}, Paper::ShowLabel{scoreText(10, 7)}}));
    EXPECT_EQ(session.submitted, (Answers{"three", "c", "nine"}));
    EXPECT_EQ(session.drillSection, 1);
    EXPECT_FALSE(flow.markedLook(3));
}

// Show key ends the run but not the playback, and keeps the answers.
TEST_F(QuestionDrill, ShowKeyTogglesWithThePlaybackGoingOn) {
    flow.startPressed(0, kLessonEnd);
    session.current = {"a", "b", "c"};
    EXPECT_EQ(flow.keyPressed(kAnswering), (Effects{SetRunActive{false}, SetState{kKey}, Paper::ClearBox{},
                                                    Paper::RefreshPaper{}, RefreshLights{}}));
    EXPECT_EQ(session.current, (Answers{"a", "b", "c"}));
    EXPECT_EQ(session.currentQuestion, 0);
    struct Case {
        std::uint8_t now, next;
    };
    for (const Case c : {Case{kKey, kOpen}, Case{kOpen, kKey}, Case{kMarked, kKey}, Case{kStopped, kKey}})
        EXPECT_EQ(std::get<SetState>(flow.keyPressed(c.now)[1]).state, c.next) << int(c.now);
}

// A drill as the learner works it: section 2 heard and answered, then
// submitted alone; Start again with the answers kept; the whole paper.
TEST_F(QuestionDrill, ASectionDrilledThenThePaperSubmitted) {
    session.current = {"three", "", ""};
    flow.sectionPressed(2, DrillPart::Play, lesson());
    EXPECT_EQ(session.currentQuestion, 2);
    session.answer(2) = "B";
    flow.sectionPressed(2, DrillPart::Submit, lesson());
    EXPECT_EQ(session.submitted, (Answers{"", "B", ""}));
    EXPECT_EQ((std::vector<bool>{flow.markedLook(1), flow.markedLook(2), flow.markedLook(3)}),
              (std::vector<bool>{false, true, false}));
    flow.startPressed(st.text.playFrom, st.text.playTo);
    EXPECT_EQ(session.current, (Answers{"three", "B", ""}));
    const Effects all = flow.submitPressed();
    EXPECT_EQ(std::get<Paper::ShowLabel>(all.back()).text, scoreText(10, 5));
    EXPECT_EQ(session.submitted, (Answers{"three", "B", ""}));
}

}  // namespace
}  // namespace flowtest
}  // namespace zelk
