// Screen 6's rules as tables: entering and choosing roles, the dialogue
// stopping where a chosen role speaks, the take of that line (the voice
// coming, the take's end, its score, the dialogue going on after the line),
// the replay with the takes in place of the chosen lines, Stop, Delete, the
// lead voice and what the buttons show.
#include <set>

#include "FlowFixture.h"
#include "modes/RolePlayFlow.h"

namespace zelk {

using RPF = RolePlayFlow;
// The printers live in zelk, the namespace of the effect types, because argument-dependent lookup
// searches there. Placed in flowtest they would not be found from library code that prints a
// failed comparison.
inline std::ostream& operator<<(std::ostream& os, const RPF::RefreshButtons&) { return os << "RefreshButtons"; }
inline std::ostream& operator<<(std::ostream& os, const RPF::EnterPanes&) { return os << "EnterPanes"; }
// The role texts are GBK, so they are converted to UTF-8 before printing. Each item ends with a
// semicolon, which keeps the order of the roles readable when two lists differ only in that.
inline std::ostream& operator<<(std::ostream& os, const RPF::ChooseRoles& e) {
    os << "ChooseRoles(";
    for (const RoleItem& i : e.items) os << i.role << ":" << gbkToUtf8(i.text) << ";";
    return os << ")";
}
inline std::ostream& operator<<(std::ostream& os, const RPF::ShowRoleLabel& e) {
    return os << "ShowRoleLabel(" << gbkToUtf8(e.text) << ")";
}
inline std::ostream& operator<<(std::ostream& os, const RPF::ShowTakeScore& e) {
    return os << "ShowTakeScore(" << e.score << ")";
}
inline std::ostream& operator<<(std::ostream& os, const RPF::ClearScore&) { return os << "ClearScore"; }
inline std::ostream& operator<<(std::ostream& os, const RPF::FillTake& e) { return os << "FillTake(" << e.t << ")"; }
inline std::ostream& operator<<(std::ostream& os, const RPF::AfterScoring&) { return os << "AfterScoring"; }
inline std::ostream& operator<<(std::ostream& os, const RPF::DeleteTakes& e) {
    os << "DeleteTakes(";
    for (int s : e.segments) os << s << ";";
    return os << ")";
}
inline std::ostream& operator<<(std::ostream& os, const RPF::ClearUploadedMark& e) {
    return os << "ClearUploadedMark(" << e.row << ")";
}

namespace flowtest {
namespace {

using namespace zelk::flow;
using State = RolePlayState;
using Effect = RPF::Effect;
using Effects = RPF::Effects;
using Lights = RPF::Lights;
constexpr WindowTimer kProgress = WindowTimer::RolePlayProgress;
// SetState carries a bare byte, so the state has to be narrowed by hand. Going through this helper
// keeps the expected lists in terms of RolePlayState.
SetState to(State s) { return SetState{static_cast<std::uint8_t>(s)}; }
// Labels are written as UTF-8 literals in this source but compared as GBK, the encoding of the
// texts in the flow's effects.
std::string gbk(const char* utf8) { return utf8ToGbk(utf8).value(); }

// Line n lies at n * 20000 for 16000 bytes (the subtitles lead by 8000);
// its role-play segment is 30 + n.
constexpr std::int32_t kGap = 20000, kLine = 16000;
constexpr std::int32_t lineStart(int n) { return n * kGap; }
constexpr std::int32_t lineEnd(int n) { return n * kGap + kLine; }
constexpr int segmentOf(int n) { return 30 + n; }

// A dialogue laid out with the fixed metric; roles by line, 0 none.
struct DialogueLesson {
    // Must stay declared before layout: members are built in declaration order, and layout's
    // initializer takes metrics.
    FixedMetrics metrics;
    OpenLesson lesson;
    LessonRecord record;
    std::vector<SentenceStudy> study;
    TextLayout layout{metrics};

    // roles[i] is the role of line i + 1, and role r has the name names[r - 1]. An empty names
    // list makes a lesson that the flow does not treat as a dialogue, whatever roles its lines
    // carry.
    DialogueLesson(std::vector<int> roles, std::vector<std::string> names) {
        // A filler takes index 0, so the text of line n ends up at index n and no line refers to
        // text 0.
        lesson.textList.push_back("(unused line 0)");
        for (std::size_t i = 0; i < roles.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            Sentence s;
            s.kind = 3;
            // The sentence's number field carries the role here, not the position of the line in
            // the lesson.
            s.number = static_cast<std::int16_t>(roles[i]);
            s.start = lineStart(n);
            s.length = kLine;
            lesson.textList.push_back("line " + std::to_string(n));
            // The index of the text pushed just above, so the two statements have to stay in this
            // order.
            s.englishText = static_cast<std::int16_t>(lesson.textList.size() - 1);
            lesson.sentences.push_back(s);
            // The highest role number seen, not the number of different roles: {2, 1, 2, 1} gives
            // 2, and {0, 0} leaves the count as it was.
            lesson.roleCount = std::max(lesson.roleCount, roles[i]);
            SentenceStudy st;
            st.segments[kRolePlaySlot] = segmentOf(n);
            // Pushed in step with the sentences, so study[n - 1] belongs to line n.
            study.push_back(st);
        }
        lesson.roleNames = std::move(names);
        record.lessonStart = 0;
        // end() is computed from the number of sentences, so it is right only after the loop has
        // added them all.
        record.lessonLength = end();
        layout.setLesson(&lesson, LessonTitles{"T", gbk("标"), end()});
        layout.layoutPane(PaneEnglish, 300);
    }
    std::int32_t end() const { return (static_cast<std::int32_t>(lesson.sentences.size()) + 1) * kGap; }
};

// The barista (B) opens; the learner's role A (Emma) speaks lines 2 and 4.
struct RolePlay : ::testing::Test {
    // Role numbers are 1-based while the mask starts at bit 0: 0b01 chooses role 1 (A, Emma), 0b10
    // role 2 (B, Barista).
    DialogueLesson dialogue{{2, 1, 2, 1}, {"Emma", "Barista"}};
    FlowState st;
    // Built from parts of st and dialogue, so both must be declared above it. The tests read the
    // flow's results back from st.
    RolePlayFlow flow{st.run, st.text, st.options, dialogue.layout};
    std::set<int> takes;  // segments holding a take

    // Builds a new shell on each call and applies no effects. A test must therefore pass the state
    // that the effects before would have set, for example Stopped for takeScored after recordDone.
    RPF::Shell shell(State state = State::Stopped, bool runActive = false) {
        RPF::Shell s;
        s.state = state;
        s.runActive = runActive;
        s.lesson = &dialogue.lesson;
        s.record = &dialogue.record;
        s.study = &dialogue.study;
        // Looks into takes at the time of the call, so a segment added later is seen by shells
        // built earlier. The lambda holds this, so a shell must not outlive the fixture.
        s.takeHeld = [this](int segment) { return takes.count(segment) > 0; };
        return s;
    }
    // Entered with these roles chosen, then Start (or Play for the replay).
    void begin(std::uint32_t mask, bool replay = false) {
        // Entering comes first because it resets the role mask. Called after rolesChosen, it would
        // wipe out the choice and no line would stop the dialogue.
        flow.entered(shell());
        flow.rolesChosen(shell(), mask);
        if (replay) flow.playPressed(shell());
        else flow.startPressed(shell());
    }
};

TEST_F(RolePlay, EnteringADialogueAsksForTheRolesInTheOrderTheyFirstSpeak) {
    st.run.PlaybackHalted = false;
    st.text.currentSentenceStart = lineStart(2);
    flow.rolesChosen(shell(), 0b11);  // a choice of an earlier visit
    EXPECT_EQ(flow.entered(shell()),
              (Effects{RPF::ClearScore{}, RPF::ShowRoleLabel{gbk("未选择角色")}, RPF::EnterPanes{}, RefreshLights{},
                       RPF::ChooseRoles{{{2, gbk("选择角色 B（Barista）")}, {1, gbk("选择角色 A（Emma）")}}}}));
    EXPECT_EQ(flow.roleMask(), 0u);
    EXPECT_TRUE(st.run.PlaybackHalted);
    EXPECT_EQ(st.text.currentSentenceStart, -1);
    // The played range is the whole lesson from the record, 0 to 100000. Later calls play on to
    // playTo, so it has to be set before Start.
    EXPECT_EQ(st.text.playFrom, 0);
    EXPECT_EQ(st.text.playTo, dialogue.end());

    struct Case {
        std::uint32_t mask;
        const char* label;
    };
    // The label lists the roles by number, so 0b11 puts Emma before Barista, unlike the question,
    // which follows the order of speaking. Each call replaces the mask as a whole.
    const Case cases[] = {{0, "未选择角色"}, {0b01, "选择角色: A（Emma）"}, {0b11, "选择角色: A（Emma）, B（Barista）"}};
    for (const Case& c : cases) {
        EXPECT_EQ(flow.rolesChosen(shell(), c.mask), (Effects{RPF::ShowRoleLabel{gbk(c.label)}, RefreshPanes{}}))
            << c.label;
        EXPECT_EQ(flow.roleMask(), c.mask);
    }
}

TEST_F(RolePlay, ALessonThatIsNoDialogueOffersNoChoice) {
    struct Case {
        const char* name;
        std::vector<int> roles;
        std::vector<std::string> names;
        Effects entered;
        bool startable;
    };
    // The name list decides whether the buttons work, not the roles on the lines. The first lesson
    // has roles but no names and stays idle; the second has a name but no roles and can still be
    // played.
    const Case cases[] = {
        // No role name list: the screen stays idle and its play range is not set.
        {"no names", {1, 2}, {}, {RPF::ClearScore{}, RPF::ShowRoleLabel{gbk("未选择角色")}, RefreshLights{}}, false},
        // Names but no line with a role: nothing to choose, nobody asked.
        {"no roles",
         {0, 0},
         {"Emma"},
         {RPF::ClearScore{}, RPF::ShowRoleLabel{gbk("未选择角色")}, RPF::EnterPanes{}, RefreshLights{},
          RPF::ShowRoleLabel{gbk("未选择角色")}, RefreshPanes{}},
         true},
    };
    for (const Case& c : cases) {
        DialogueLesson other(c.roles, c.names);
        FlowState s;
        // A marker no lesson here would produce: if 1234 is still there after entering, the play
        // range was left alone.
        s.text.playTo = 1234;
        RolePlayFlow f(s.run, s.text, s.options, other.layout);
        RPF::Shell sh;
        sh.lesson = &other.lesson;
        sh.record = &other.record;
        sh.study = &other.study;
        EXPECT_EQ(f.entered(sh), c.entered) << c.name;
        EXPECT_EQ(s.text.playTo, c.startable ? other.end() : 1234) << c.name;
        // With no roles to offer, a click on the label still gives effects in the second case, so
        // the test is whether the list is empty, not whether a choice is asked for.
        EXPECT_EQ(f.labelClicked(sh).empty(), !c.startable) << c.name;
        EXPECT_EQ(f.playPressed(sh).empty(), !c.startable) << c.name;
        // Still the lights of an idle screen, even after the Play press above: SetRunActive is
        // only returned as an effect, and nobody applies it to sh.
        EXPECT_EQ(f.lights(sh).startEnabled, c.startable) << c.name;
    }
}

TEST_F(RolePlay, TheLightsFollowTheRunTheLessonAndTheLeadVoice) {
    struct Case {
        bool runActive, dialogue, lead;
        Lights lights;
    };
    //                            start  play   delete lead   lit    stop   label
    const Case cases[] = {
        {false, true, false, {true, true, true, true, false, false, true}},
        {false, true, true, {true, true, true, true, true, false, true}},
        {true, true, true, {false, false, false, false, true, true, false}},
        {false, false, false, {false, false, false, true, false, false, false}},
        {true, false, false, {false, false, false, false, false, true, false}},
    };
    // Its lines have roles but there are no role names, which is enough for the flow to see no
    // dialogue.
    DialogueLesson plain({1, 2}, {});
    for (const Case& c : cases) {
        st.options.RoleLeadVoice = c.lead;
        RPF::Shell s = shell(State::Stopped, c.runActive);
        // Only the lesson is swapped; record and study stay those of the dialogue. The difference
        // in the lights therefore comes from the lesson alone.
        if (!c.dialogue) s.lesson = &plain.lesson;
        EXPECT_EQ(flow.lights(s), c.lights) << c.runActive << c.dialogue << c.lead;
    }
}

TEST_F(RolePlay, TheLeadVoiceSwitchTogglesAndLightsAgain) {
    // The flow flips the option itself and only asks for the lights to be refreshed. The first
    // press is expected to switch the lead voice on, so the test relies on the option starting
    // off.
    EXPECT_EQ(flow.leadPressed(), (Effects{RefreshLights{}}));
    EXPECT_TRUE(st.options.RoleLeadVoice);
    EXPECT_TRUE(flow.lights(shell()).leadLit);
    flow.leadPressed();
    EXPECT_FALSE(st.options.RoleLeadVoice);
}

TEST_F(RolePlay, StartPlaysFromTheEndOfTheLineBeforeTheFirstRoleAndOpensTheUploadAgain) {
    struct Case {
        std::vector<int> roles;
        std::int32_t from;
    };
    const Case cases[] = {{{2, 1, 2, 1}, 0}, {{0, 1, 2, 1}, lineEnd(1)}, {{0, 0, 0, 1}, lineEnd(3)}};
    for (const Case& c : cases) {
        DialogueLesson other(c.roles, {"Emma", "Barista"});
        FlowState s;
        RolePlayFlow f(s.run, s.text, s.options, other.layout);
        RPF::Shell sh;
        sh.lesson = &other.lesson;
        sh.record = &other.record;
        sh.study = &other.study;
        f.entered(sh);
        s.text.currentSentenceStart = lineStart(1);
        s.text.nextChangePos = lineEnd(1);
        EXPECT_EQ(f.startPressed(sh), (Effects{SetRunActive{true}, RPF::ClearUploadedMark{kRolePlayUploadRow},
                                               to(State::Dialogue), PlayRange{c.from, other.end()},
                                               RPF::RefreshButtons{}, StartTimer{kProgress}, RefreshPanes{}}))
            << c.from;
        // Ticks report positions counted from the start of the played range, so the base must
        // equal that start for the lines to be found.
        EXPECT_EQ(s.run.PlaybackBase, c.from);
        EXPECT_FALSE(s.run.PlaybackHalted);
        EXPECT_TRUE(s.text.runActive);
        // Nothing is current until the first tick finds it.
        EXPECT_EQ(s.text.currentSentenceStart, -1);
        EXPECT_EQ(s.text.nextChangePos, 0);
    }
}

TEST_F(RolePlay, StartAndPlayDoNothingWhileARunIsActiveOrWithoutALesson) {
    flow.entered(shell());
    // A marker: a refused press must not move the base, since a run in progress computes its
    // positions from it.
    st.run.PlaybackBase = 777;
    EXPECT_TRUE(flow.startPressed(shell(State::Dialogue, true)).empty());
    EXPECT_TRUE(flow.playPressed(shell(State::Replay, true)).empty());
    RPF::Shell none = shell();
    none.lesson = nullptr;
    EXPECT_TRUE(flow.startPressed(none).empty());
    EXPECT_TRUE(flow.playPressed(none).empty());
    EXPECT_EQ(st.run.PlaybackBase, 777);
    // The text state's own flag stays false although the first two shells said a run was active,
    // so a refused press does not set it either.
    EXPECT_FALSE(st.text.runActive);
}

TEST_F(RolePlay, TheDialogueStopsJustBeforeAChosenRolesLineAndItsTakeStarts) {
    begin(0b01);
    struct Case {
        std::int32_t position;
        Effects effects;
        std::int32_t current, next;
    };
    // The subtitles run 8000 bytes ahead of the voice: a line is current
    // once the voice is 8000 bytes before it.
    const Case cases[] = {
        {0, {BlackenSentence{-1}, HighlightCurrent{}}, -1, lineStart(1)},  // the first tick locates: before line 1
        {5000, {}, -1, lineStart(1)},                                      // between lines nothing is filled
        {12000, {BlackenSentence{-1}, HighlightCurrent{}}, lineStart(1), lineEnd(1)},  // B's line: heard
        {20000, {ProgressFill{20000}}, lineStart(1), lineEnd(1)},
        {28000, {BlackenSentence{lineStart(1)}, HighlightCurrent{}}, -1, lineStart(2)},
        // A's line: the lesson stops where the voice is, the take of line 2 starts.
        {32000,
         {BlackenSentence{-1}, HighlightCurrent{}, to(State::Stopped), StopVoice{}, to(State::WaitingForVoice),
          StartTake{segmentOf(2), kLine}},
         lineStart(2),
         lineEnd(2)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flow.reading(shell(State::Dialogue, true)), RPF::Reading::PlayPosition);
        EXPECT_EQ(flow.tick(shell(State::Dialogue, true), c.position), c.effects) << c.position;
        EXPECT_EQ(st.text.currentSentenceStart, c.current) << c.position;
        EXPECT_EQ(st.text.nextChangePos, c.next) << c.position;
    }
    EXPECT_EQ(st.run.PlaybackBase, 32000);  // where the lesson stopped
    EXPECT_EQ(st.run.SentenceCursor, 2);
    EXPECT_EQ(st.run.CurrentSegment, segmentOf(2));
    EXPECT_EQ(st.run.ChartState, 1);
    EXPECT_EQ(st.text.currentSentenceNo, 2);
}

TEST_F(RolePlay, WithNoRoleChosenTheDialoguePlaysThrough) {
    begin(0);
    // Steps of 4000 land exactly on the changes of line, such as 12000, 28000 and 32000, so each
    // line is entered and left. One effect starting a take or stopping the voice is enough to
    // fail.
    for (std::int32_t p = 0; p < dialogue.end(); p += 4000)
        for (const Effect& e : flow.tick(shell(State::Dialogue, true), p))
            EXPECT_FALSE(std::holds_alternative<StartTake>(e) || std::holds_alternative<StopVoice>(e)) << p;
    EXPECT_EQ(flow.playDone(shell(State::Dialogue, true)),
              (Effects{CountStudyTime{}, StopTimer{kProgress}, BlackenSentence{-1}, SetRunActive{false},
                       to(State::Stopped), RPF::RefreshButtons{}, RefreshPanes{}}));
    EXPECT_FALSE(st.text.runActive);
    EXPECT_TRUE(st.run.PlaybackHalted);
    EXPECT_EQ(st.text.currentSentenceStart, -1);
}

// The dialogue stopped at A's line 2 and its take started.
struct RolePlayTake : RolePlay {
    void SetUp() override {
        begin(0b01);
        flow.tick(shell(State::Dialogue, true), 0);
        flow.tick(shell(State::Dialogue, true), 12000);
        flow.tick(shell(State::Dialogue, true), 28000);
        flow.tick(shell(State::Dialogue, true), 32000);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on from a
        // wrong starting point.
        ASSERT_EQ(st.text.currentSentenceStart, lineStart(2));
    }
};

TEST_F(RolePlayTake, TheLearnersVoiceStartsTheRecordingWithTheLeadVoiceIfChosen) {
    // The same call can be made twice because the state comes from the shell passed in; the flow
    // does not remember that it already asked for Recording. The first flag of PlayAlong follows
    // the lead voice option.
    for (const bool lead : {false, true}) {
        st.options.RoleLeadVoice = lead;
        EXPECT_EQ(flow.voiceStarted(shell(State::WaitingForVoice, true)),
                  (Effects{to(State::Recording), PlayAlong{lead, false}}));
    }
    // Only while waiting for it: a second detection, or one of a stopped take, changes nothing.
    for (const State s : {State::Recording, State::Dialogue, State::Replay, State::ReplayTake, State::Stopped})
        EXPECT_TRUE(flow.voiceStarted(shell(s, true)).empty()) << int(s);
}

TEST_F(RolePlayTake, WhileRecordingTheLineFillsWithTheTakesLength) {
    struct Case {
        State state;
        RPF::Reading reading;
        std::int32_t value;
        Effects effects;
    };
    // reading() tells which number the next tick needs: none while waiting, the recorded length
    // while recording. That length is added to the base, so 3000 gives 35000. A negative length
    // counts as 0, which keeps the fill from going back before 32000.
    const Case cases[] = {
        {State::WaitingForVoice, RPF::Reading::None, 0, {}},
        {State::Recording, RPF::Reading::RecordLength, 3000, {RPF::FillTake{32000 + 3000}}},
        {State::Recording, RPF::Reading::RecordLength, -20, {RPF::FillTake{32000}}},  // no length yet
        {State::Stopped, RPF::Reading::None, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flow.reading(shell(c.state, true)), c.reading) << int(c.state);
        EXPECT_EQ(flow.tick(shell(c.state, true), c.value), c.effects) << int(c.state) << " " << c.value;
    }
    // Without a current line there is nothing to fill, even in the Recording state.
    st.text.currentSentenceStart = -1;
    EXPECT_TRUE(flow.tick(shell(State::Recording, true), 3000).empty());
}

TEST_F(RolePlayTake, TheTakesEndIsScoredOnTheLineThenTheDialogueGoesOnAfterIt) {
    // A take can end before a voice was noticed, so WaitingForVoice is scored like Recording.
    // Running both on one fixture works only because recordDone leaves the line current, as
    // checked below.
    for (const State s : {State::WaitingForVoice, State::Recording}) {
        EXPECT_EQ(flow.recordDone(shell(s, true)),
                  (Effects{StopTimer{kProgress}, to(State::Stopped), StopVoice{}, ScoreTake{6}, RPF::AfterScoring{}}))
            << int(s);
        // The score is taken over the line as it stands.
        EXPECT_EQ(st.text.currentSentenceStart, lineStart(2));
        EXPECT_EQ(st.text.nextChangePos, lineEnd(2));
    }
    // The end of a take already stopped (Stop, the shell) is not scored.
    for (const State s : {State::Stopped, State::Dialogue, State::Replay, State::ReplayTake})
        EXPECT_TRUE(flow.recordDone(shell(s, true)).empty()) << int(s);

    // The score is not an argument: takeScored reads it from the run state, so it has to be stored
    // there before the call.
    st.run.LastScore = 87;
    EXPECT_EQ(flow.takeScored(shell(State::Stopped, true)),
              (Effects{RPF::ShowTakeScore{87}, to(State::Dialogue), BlackenSentence{lineStart(2)}, HighlightCurrent{},
                       PlayRange{lineEnd(2), dialogue.end()}, StartTimer{kProgress}}));
    // The lesson resumes at 56000, the end of the learner's line, so the line just recited is not
    // heard again. Positions start again at 0 from this new base.
    EXPECT_EQ(st.run.PlaybackBase, lineEnd(2));
    EXPECT_EQ(st.text.currentSentenceStart, -1);
    EXPECT_EQ(st.text.nextChangePos, lineStart(3));
    // The lesson goes on from there (line 3 lies 4000 bytes on, inside the
    // subtitles' lead): B's line 3 is heard, A's line 4 taken.
    EXPECT_EQ(flow.tick(shell(State::Dialogue, true), 0), (Effects{BlackenSentence{-1}, HighlightCurrent{}}));
    EXPECT_EQ(st.text.currentSentenceStart, lineStart(3));
    flow.tick(shell(State::Dialogue, true), 12000);
    EXPECT_EQ(flow.tick(shell(State::Dialogue, true), 16000),
              (Effects{BlackenSentence{-1}, HighlightCurrent{}, to(State::Stopped), StopVoice{},
                       to(State::WaitingForVoice), StartTake{segmentOf(4), kLine}}));
    EXPECT_EQ(st.run.PlaybackBase, lineEnd(2) + 16000);
    EXPECT_EQ(st.run.SentenceCursor, 4);
}

TEST_F(RolePlayTake, ALineThatEndsTheLessonEndsTheRunWithoutWaitingForTheLesson) {
    // With the range ending at 56000, nothing is left to play after the line. The flow then ends
    // the run itself: no PlayRange is asked for, so no end of play would come to do it.
    // CountStudyTime is missing too, as it belongs to playDone.
    st.text.playTo = lineEnd(2);  // nothing after A's line
    st.run.LastScore = 40;
    EXPECT_EQ(flow.takeScored(shell(State::Stopped, true)),
              (Effects{RPF::ShowTakeScore{40}, to(State::Dialogue), BlackenSentence{lineStart(2)}, HighlightCurrent{},
                       StopTimer{kProgress}, BlackenSentence{-1}, SetRunActive{false}, to(State::Stopped),
                       RPF::RefreshButtons{}, RefreshPanes{}}));
    EXPECT_FALSE(st.text.runActive);
    EXPECT_TRUE(st.run.PlaybackHalted);
}

TEST_F(RolePlayTake, StopInTheMiddleOfATakeReturnsToIdle) {
    // Cleared by hand so that the check below proves Stop sets it again.
    st.run.PlaybackHalted = false;
    EXPECT_EQ(flow.stopPressed(), (Effects{SetRunActive{false}, to(State::Stopped), StopVoice{}, StopTimer{kProgress},
                                           BlackenSentence{lineStart(2)}, RPF::RefreshButtons{}, RefreshPanes{}}));
    EXPECT_FALSE(st.text.runActive);
    EXPECT_TRUE(st.run.PlaybackHalted);
    EXPECT_EQ(st.run.ChartState, 0);
    EXPECT_EQ(st.text.currentSentenceStart, -1);
    // The messages of the stopped run change nothing but the study time.
    EXPECT_TRUE(flow.recordDone(shell()).empty());
    // The default shell is Stopped with no active run, as Stop's effects leave it. Late messages
    // are turned away by that state, so the shell has to apply the effects before it passes on
    // further messages.
    EXPECT_TRUE(flow.voiceStarted(shell()).empty());
    EXPECT_EQ(flow.playDone(shell()), (Effects{CountStudyTime{}}));
    EXPECT_TRUE(flow.tick(shell(), 1000).empty());
}

TEST_F(RolePlay, TheReplayPlaysATakeInPlaceOfAChosenLineThatHasOne) {
    takes = {segmentOf(2)};
    flow.entered(shell());
    flow.rolesChosen(shell(), 0b01);
    // An old base that Play must replace with 0; otherwise the ticks would look 5555 bytes too far
    // on.
    st.run.PlaybackBase = 5555;
    EXPECT_EQ(flow.playPressed(shell()), (Effects{SetRunActive{true}, to(State::Replay), PlayRange{0, dialogue.end()},
                                                  StartTimer{kProgress}, RPF::RefreshButtons{}, RefreshPanes{}}));
    EXPECT_EQ(st.run.PlaybackBase, 0);
    EXPECT_EQ(st.text.currentSentenceStart, -1);
    EXPECT_EQ(st.text.nextChangePos, 0);
    for (std::int32_t p : {0, 12000, 28000}) flow.tick(shell(State::Replay, true), p);
    EXPECT_EQ(flow.tick(shell(State::Replay, true), 32000),
              (Effects{BlackenSentence{-1}, HighlightCurrent{}, to(State::Stopped), StopVoice{}, to(State::ReplayTake),
                       PlaySegment{segmentOf(2)}}));
    // Where the lesson was interrupted. While the take plays, its positions are added to this
    // base, so 4000 fills up to 36000.
    EXPECT_EQ(st.run.PlaybackBase, 32000);
    EXPECT_EQ(st.run.CurrentSegment, segmentOf(2));
    EXPECT_EQ(st.run.SentenceCursor, 2);

    // The take plays: the line fills with its position.
    EXPECT_EQ(flow.reading(shell(State::ReplayTake, true)), RPF::Reading::PlayPosition);
    EXPECT_EQ(flow.tick(shell(State::ReplayTake, true), 4000), (Effects{RPF::FillTake{36000}}));
    // Its end: the dialogue goes on after the line.
    EXPECT_EQ(flow.playDone(shell(State::ReplayTake, true)),
              (Effects{CountStudyTime{}, StopTimer{kProgress}, to(State::Replay), BlackenSentence{lineStart(2)},
                       HighlightCurrent{}, PlayRange{lineEnd(2), dialogue.end()}, StartTimer{kProgress}}));
    // The take's own length plays no part: the lesson always resumes at the end of the line,
    // 56000, however short or long the take was.
    EXPECT_EQ(st.run.PlaybackBase, lineEnd(2));

    // Line 4 has no take: it is heard from the lesson, the cursor on it.
    flow.tick(shell(State::Replay, true), 0);
    flow.tick(shell(State::Replay, true), 12000);
    EXPECT_EQ(flow.tick(shell(State::Replay, true), 16000), (Effects{BlackenSentence{-1}, HighlightCurrent{}}));
    EXPECT_EQ(st.text.currentSentenceStart, lineStart(4));
    EXPECT_EQ(st.run.SentenceCursor, 4);
    EXPECT_EQ(st.run.CurrentSegment, segmentOf(2));
    EXPECT_EQ(flow.playDone(shell(State::Replay, true)),
              (Effects{CountStudyTime{}, StopTimer{kProgress}, BlackenSentence{lineStart(4)}, SetRunActive{false},
                       to(State::Stopped), RPF::RefreshButtons{}, RefreshPanes{}}));
    EXPECT_FALSE(st.text.runActive);
}

TEST_F(RolePlay, TheReplayLeavesTheLinesOfRolesNotChosenToTheLesson) {
    takes = {segmentOf(2), segmentOf(4)};  // A's lines hold takes, B's none
    // The mask decides before the takes do: A's two takes are there to show that a recording alone
    // does not interrupt the lesson.
    begin(0b10, true);                     // B chosen
    EXPECT_EQ(flow.tick(shell(State::Replay, true), 0), (Effects{BlackenSentence{-1}, HighlightCurrent{}}));
    // B's line 1 has no take: heard from the lesson, the cursor on it.
    EXPECT_EQ(flow.tick(shell(State::Replay, true), 12000), (Effects{BlackenSentence{-1}, HighlightCurrent{}}));
    // A chosen line moves the cursor even when no take is played for it.
    EXPECT_EQ(st.run.SentenceCursor, 1);
    flow.tick(shell(State::Replay, true), 28000);
    // A's line 2 plays from the lesson although it holds a take.
    EXPECT_EQ(flow.tick(shell(State::Replay, true), 32000), (Effects{BlackenSentence{-1}, HighlightCurrent{}}));
    EXPECT_EQ(st.text.currentSentenceStart, lineStart(2));
    EXPECT_EQ(st.run.SentenceCursor, 1);
}

TEST_F(RolePlay, TheEndOfThePlayedRangeCountsStudyTimeInEveryState) {
    struct Case {
        State state;
        bool endsRun;
    };
    // While a take is awaited or recorded, the end of a played range must not end the run, because
    // the take's score is what carries the dialogue on. ReplayTake is not in this table; the
    // replay test covers it, and there the lesson resumes.
    const Case cases[] = {{State::Dialogue, true},
                          {State::Replay, true},
                          {State::WaitingForVoice, false},
                          {State::Recording, false},
                          {State::Stopped, false}};
    for (const Case& c : cases) {
        st.text.runActive = true;
        const Effects out = flow.playDone(shell(c.state, true));
        // Stops the test before front() is called on an empty list, which would be undefined
        // behaviour.
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.front(), Effect{CountStudyTime{}}) << int(c.state);
        EXPECT_EQ(out.size() > 1, c.endsRun) << int(c.state);
        EXPECT_EQ(st.text.runActive, !c.endsRun) << int(c.state);
    }
}

TEST_F(RolePlay, DeleteThrowsAwayTheRolePlayTakesOnlyWhileIdle) {
    dialogue.study[2].segments[kRolePlaySlot] = 0;  // a line that never had a segment
    dialogue.study[0].segments[0] = 99;             // another screen's take stays
    // The set of held takes is empty here, yet three segments are listed: Delete goes by the
    // segments assigned to the lines and does not ask whether they hold a recording.
    EXPECT_EQ(flow.deletePressed(shell()), (Effects{RPF::DeleteTakes{{segmentOf(1), segmentOf(2), segmentOf(4)}}}));
    EXPECT_TRUE(flow.deletePressed(shell(State::Dialogue, true)).empty());
    RPF::Shell none = shell();
    none.study = nullptr;
    EXPECT_TRUE(flow.deletePressed(none).empty());
}

TEST_F(RolePlay, TheRoleLabelAsksAgainOnlyWhileIdle) {
    flow.entered(shell());
    flow.rolesChosen(shell(), 0b11);
    // Asking again drops the earlier choice at once, so until rolesChosen comes no role counts as
    // chosen. During a run the click is ignored and the mask stays, since the ticks still depend
    // on it.
    const Effects asked = flow.labelClicked(shell());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<RPF::ChooseRoles>(asked[0]));
    EXPECT_EQ(flow.roleMask(), 0u);  // until the window answers
    flow.rolesChosen(shell(), 0b01);
    EXPECT_TRUE(flow.labelClicked(shell(State::Dialogue, true)).empty());
    EXPECT_EQ(flow.roleMask(), 0b01u);
}

TEST_F(RolePlay, TheShellsStopUnmarksTheLineAndLeavingStopsTheTimer) {
    st.text.runActive = true;
    st.text.currentSentenceStart = lineStart(3);
    // Compared with Stop, there is no SetState, StopVoice or StopTimer: the flow only tidies its
    // own text state and asks for a repaint.
    EXPECT_EQ(flow.stoppedByShell(), (Effects{RepaintPanes{}}));
    EXPECT_FALSE(st.text.runActive);
    EXPECT_EQ(st.text.currentSentenceStart, -1);
    EXPECT_EQ(flow.left(), (Effects{StopTimer{kProgress}}));
}

TEST_F(RolePlay, ATakeIsHeldOnlyInASegmentTheRecorderFilled) {
    takes = {segmentOf(3)};
    EXPECT_TRUE(flow.hasTake(shell(), 3));
    for (int s : {0, 1, 5}) EXPECT_FALSE(flow.hasTake(shell(), s)) << s;
    RPF::Shell noRecorder = shell();
    // An empty function stands for having no recorder. hasTake must test it first, because calling
    // an empty std::function throws.
    noRecorder.takeHeld = nullptr;
    EXPECT_FALSE(flow.hasTake(noRecorder, 3));
    dialogue.study[2].segments[kRolePlaySlot] = 0;
    EXPECT_FALSE(flow.hasTake(shell(), 3));
}

}  // namespace
}  // namespace flowtest
}  // namespace zelk
