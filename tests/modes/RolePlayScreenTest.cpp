// Screen 6 in the real client over the simulated sound device, with a
// dialogue of three lines (roles A, B, A): the learner speaks A's lines (the
// microphone holds the voices of lines 1 and 3), the takes are scored and
// kept, the replay puts them in place of A's lines, Delete removes them, and
// the upload panel's role-play row follows the takes.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include "ScreenDriver.h"
#include "modes/RolePlayScreen.h"
#include "online/UploadRules.h"

namespace zelk::modestest {
namespace {

// Role numbers go one per line, 1 for A and 2 for B, while the two names stay fixed whatever the
// roles are. A role beyond 2 therefore has no name, and 0 marks a line without a role.
LessonShape dialogue(std::vector<int> roles = {1, 2, 1}) { return LessonShape{std::move(roles), {"Emma", "Barista"}}; }

// The constructor does all the setup: it builds the client, writes the microphone file, installs
// the chooser and asks for screen 6. A test thus starts with the role choice already answered.
// Because the constructor can return early and leave s null, check ok() before using anything else
// here.
struct RolePlay {
    std::unique_ptr<ModesClient> c;
    RolePlayScreen* s = nullptr;
    std::vector<std::vector<RoleItem>> offered;  // what each Choose roles offered
    std::uint32_t answer = 0;                    // the learner's ticks
    std::vector<int> clearedRows;
    // Declared last so that it is destroyed first: the connection made with it as context is gone
    // before clearedRows and the client's window are torn down, and a late signal cannot reach a
    // dead vector.
    QObject hooks;  // ends the window's connections to this fixture

    // The roles argument is a bit mask, bit 0 for A and bit 1 for B, so the default 1 means the
    // learner takes A. It must be stored before the screen is shown, because entering the screen
    // already asks for the choice.
    explicit RolePlay(LessonShape shape = dialogue(), std::uint32_t roles = 1, QSize screen = QSize(800, 600))
        : answer(roles) {
        c = std::make_unique<ModesClient>(1, 3.5, screen, std::move(shape));
        if (!c->ok) return;
        c->tickTimers = {3};
        // The learner speaks A's lines: the voices of lines 1 and 3, with pauses.
        std::vector<std::int16_t> mic(11025 / 2, 0);
        // The file opens with half a second of silence (5512 samples at 11025 Hz). The size check
        // keeps a client with fewer voices from being read out of range.
        for (std::size_t k : {std::size_t{0}, std::size_t{2}})
            if (k < c->voices.size()) {
                const auto half = halfRate(c->voices[k]);
                mic.insert(mic.end(), half.begin(), half.end());
                mic.resize(mic.size() + 11025 * 7 / 2, 0);
            }
        writeWav(c->folder.root() / "mic-a.wav", 11025, mic);
        SimulatedAudioConfig config;
        config.inputWav = c->folder.root() / "mic-a.wav";
        SimulatedAudio::configure(config);
        s = c->engine().screenAs<RolePlayScreen>(6);
        if (!s) return;
        // Stands in for the modal role window, which would otherwise wait for a user. It keeps a
        // copy of every offer, so tests can count how often the choice was opened and see what it
        // listed.
        s->chooser = [this](const std::vector<RoleItem>& items) {
            offered.push_back(items);
            return answer;
        };
        QObject::connect(c->window.get(), &MainWindow::uploadMarkCleared, &hooks, [this](int row) { clearedRows.push_back(row); });
        // Has to come after the chooser and the signal connection are in place: entering the
        // screen opens the role choice at once.
        c->window->ShowStudyScreen(ModeRolePlay);
        c->window->hideHint();
    }
    bool ok() const { return c && c->ok && s; }

    SkinButton* button(const char* name) const { return s->button(name); }
    // Lines are counted from 1, as the engine's sentence cursor does; 0 would wrap to a huge
    // index.
    const Sentence& line(int k) const { return c->model->lesson.sentences[static_cast<std::size_t>(k - 1)]; }
    // A reference to the live study data, so values read after a run show what the screen has
    // written.
    std::vector<SentenceStudy>& study() const { return c->model->lessonStudy.sentences; }
    // Row 1 is the role-play row, the same number the window reports when Start clears its mark.
    // Whether a segment holds a take is asked of the voice host each time, so the answer follows
    // recording and deleting.
    bool rowComplete() const {
        return uploadRowComplete(1, false, c->model->lesson.sentences, study(),
                                 [this](int seg) { return c->voice->segmentHasTake(seg); });
    }
    // The sample rate tells the sources apart: lesson sound plays at 22050 Hz and the learner's
    // takes at 11025 Hz.
    std::size_t heard(std::uint32_t rate) const { return playedBytes(c->played, rate); }
    // The played rates with their bytes, consecutive buffers of one rate joined.
    std::vector<std::pair<std::uint32_t, std::size_t>> runs() const {
        // Reduces the buffer log to the order in which sources were heard. Buffers of 22050,
        // 22050, 11025 and 22050 Hz give three entries, the first with the bytes of two buffers.
        std::vector<std::pair<std::uint32_t, std::size_t>> out;
        for (const Played& p : c->played) {
            if (out.empty() || out.back().first != p.rate) out.push_back({p.rate, 0});
            out.back().second += p.bytes;
        }
        return out;
    }
    // Slot 1 of a sentence's segments belongs to role play. A segment that cannot be found counts
    // as 0 bytes, so an absent take and an empty one look the same here.
    std::int32_t takeBytes(int k) const {
        SegmentFile::Span span;
        const int seg = study()[static_cast<std::size_t>(k - 1)].segments[1];
        return c->voiceHost().recorder()->GetSegment(seg, span) ? static_cast<std::int32_t>(span.end - span.start) : 0;
    }
    // Role A's run from Start to the end of the lesson.
    bool recordBothLines() {
        // Gives false if the run is still active when the polling limit is reached. Both A lines
        // are recorded only when the fixture was built with role A and the default dialogue.
        apptest::click(button("Sti_Start_6"));
        return c->runUntil([&] { return !c->state().RunActive; }, 8000);
    }
};

// A macro and not a function, since GTEST_SKIP returns from the function it stands in and must
// leave the test itself. The closing static_assert takes the semicolon written at the place of
// use.
#define REQUIRE_ROLEPLAY(r)                                                          \
    if (!(r).ok()) GTEST_SKIP() << "espeak-ng or the simulated client is missing"; \
    static_assert(true)

// The idle state every run must come back to, whether it ended by itself or by Stop: everything
// that starts or changes something is enabled, Stop is not, and the progress timer rests.
void expectIdleLights(RolePlay& r) {
    EXPECT_TRUE(r.button("Sti_Start_6")->isEnabled());
    EXPECT_TRUE(r.button("Sti_Play_6")->isEnabled());
    EXPECT_TRUE(r.button("Sti_Delete_6")->isEnabled());
    EXPECT_TRUE(r.button("Sti_Reclead_6")->isEnabled());
    EXPECT_TRUE(r.s->LblAct_6()->isEnabled());
    EXPECT_FALSE(r.button("Sti_Stop_6")->isEnabled());
    EXPECT_FALSE(r.c->window->timer(WindowTimer::RolePlayProgress)->isActive());
}

TEST(RolePlayScreen, WithNoRoleChosenTheDialoguePlaysThrough) {
    RolePlay r(dialogue(), 0);
    REQUIRE_ROLEPLAY(r);
    EXPECT_EQ(r.s->LblAct_6()->text(), QStringLiteral("未选择角色"));
    apptest::click(r.button("Sti_Start_6"));
    EXPECT_TRUE(r.c->window->timer(WindowTimer::RolePlayProgress)->isActive());
    std::vector<std::int32_t> current;
    bool recorded = false;
    ASSERT_TRUE(r.c->runUntil([&] {
        const std::int32_t cur = r.c->engine().sentenceStartPos();
        // Notes a sentence only when it differs from the last one noted, and drops the negative
        // position that means no current sentence. Many polls within one line thus leave a single
        // entry.
        if (cur >= 0 && (current.empty() || current.back() != cur)) current.push_back(cur);
        // Gathered over all polls, because a look after the run would miss a recorder that had
        // been on for a while and stopped again.
        recorded |= r.c->voiceHost().recorder()->Recording();
        return !r.c->state().RunActive;
    }, 5000));
    // Timer3 followed every line; all of the lesson was heard and nothing recorded.
    EXPECT_EQ(current, (std::vector<std::int32_t>{r.line(1).start, r.line(2).start, r.line(3).start}));
    // Positions and lengths are in bytes, so the bytes heard can be compared with the lesson
    // length directly. The 8192 bytes of tolerance allow for two buffers of 4096.
    EXPECT_NEAR(double(r.heard(22050)), double(r.c->model->library.lessons[0].record.lessonLength), 8192);
    EXPECT_EQ(r.heard(11025), 0u);
    EXPECT_FALSE(recorded);
    EXPECT_EQ(r.c->state().ModeState, kStoppedState);
    EXPECT_EQ(r.c->engine().sentenceStartPos(), -1);
    for (int k = 1; k <= 3; ++k) EXPECT_FALSE(r.s->hasTake(k)) << k;
    expectIdleLights(r);
}

TEST(RolePlayScreen, RoleAStopsTheLessonAtItsLinesAndTheTakesAreScored) {
    RolePlay r;
    REQUIRE_ROLEPLAY(r);
    // Entering offered the lesson's roles by letter, each with its name, and showed the choice.
    ASSERT_EQ(r.offered.size(), 1u);
    ASSERT_EQ(r.offered[0].size(), 2u);
    EXPECT_EQ(gbkToUtf8(r.offered[0][0].text), "选择角色 A（Emma）");
    EXPECT_EQ(gbkToUtf8(r.offered[0][1].text), "选择角色 B（Barista）");
    EXPECT_EQ(r.s->LblAct_6()->text(), QStringLiteral("选择角色: A（Emma）"));
    expectIdleLights(r);
    EXPECT_FALSE(r.rowComplete());
    apptest::click(r.button("Sti_English_6"));  // English hidden: the bonus of the points
    ASSERT_FALSE(r.c->state().Display.english);
    ASSERT_TRUE(r.c->state().Display.chinese);

    StudyRecord& record = r.c->model->library.lessons[0].study;
    // Starts from the points the record already has, so the check below compares sums and does not
    // depend on a fresh record.
    int expectPoints = record.points;
    apptest::click(r.button("Sti_Start_6"));
    EXPECT_EQ(r.clearedRows, std::vector<int>{1});
    EXPECT_TRUE(r.c->state().RunActive);
    EXPECT_EQ(r.c->state().ModeState, 0);
    EXPECT_TRUE(r.button("Sti_Stop_6")->isEnabled());
    for (const char* name : {"Sti_Start_6", "Sti_Play_6", "Sti_Delete_6", "Sti_Reclead_6"})
        EXPECT_FALSE(r.button(name)->isEnabled()) << name;
    EXPECT_FALSE(r.s->LblAct_6()->isEnabled());

    std::size_t lessonHeard = 0;
    // For each of A's lines the mode state goes from 0 (lesson playing) to 1 (lesson halted,
    // recorder on), then 2 (the take under way), and back to 0 or to the end of the run.
    for (int k : {1, 3}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(r.c->runUntil([&] { return r.c->state().ModeState == 1; }));
        // The lesson stopped just before the line (the subtitles lead by 8000 bytes).
        const std::int32_t stopped = r.c->engine().run().PlaybackBase;
        EXPECT_LE(stopped, r.line(k).start);
        // With the lead of 8000 bytes and one buffer of 4096, a line that starts at byte 50000 may
        // stop the lesson anywhere from 37904 to 50000.
        EXPECT_GE(stopped, r.line(k).start - kSubtitleLead - 4096);
        EXPECT_FALSE(r.c->voiceHost().player()->Playing());
        EXPECT_LE(r.heard(22050), std::size_t(r.line(k).start));  // the line itself was not heard
        if (k == 3) {
            EXPECT_GE(r.heard(22050) - lessonHeard, std::size_t(r.line(2).length));  // B's line was
        }
        EXPECT_EQ(r.c->engine().run().SentenceCursor, k);
        EXPECT_EQ(r.c->engine().run().CurrentSegment, r.study()[static_cast<std::size_t>(k - 1)].segments[1]);
        EXPECT_TRUE(r.c->voiceHost().recorder()->Recording());
        EXPECT_EQ(r.c->voiceHost().values().ReferenceLength, r.line(k).length);
        ASSERT_TRUE(r.c->runUntil([&] { return r.c->state().ModeState == 2; }));
        // Waiting for state 2 to end, and not for state 0, also covers a run that would stop right
        // after the take.
        ASSERT_TRUE(r.c->runUntil([&] { return r.c->state().ModeState != 2; }));
        // Scored, and the dialogue goes on after the line.
        const int score = r.c->engine().run().LastScore;
        EXPECT_GE(score, 1);
        EXPECT_LE(score, 120);
        EXPECT_EQ(r.s->LblScore_6()->text(), QStringLiteral("本句得分：%1/120").arg(score));
        const SentenceStudy& st = r.study()[static_cast<std::size_t>(k - 1)];
        // The best score equals this score because it is the line's first take; a later, weaker
        // take would leave the two apart.
        EXPECT_EQ(st.bestScore, score);
        EXPECT_EQ(st.takeCount, 1);
        // The per-screen counters are indexed by screen number less one, so screen 6 counts at
        // index 5.
        EXPECT_EQ(st.screenTakes[5], 1);
        // The flags repeat this run's settings: no lead voice, and the English text hidden, which
        // earns the bonus.
        expectPoints += pointsMultiplier(3) * rolePlayPoints(score, false, true, false);
        EXPECT_EQ(record.points, expectPoints);
        EXPECT_TRUE(r.s->hasTake(k));
        // 5512 bytes are 2756 samples of 16 bits, about a quarter of a second, enough to tell a
        // spoken take from a stray noise.
        EXPECT_GT(r.takeBytes(k), 11025 / 2);
        // The lesson resumes behind the learner's line, not where it was halted, which is what
        // keeps A's own voice out of the dialogue.
        EXPECT_EQ(r.c->voiceHost().player()->PlayStart(), r.line(k).start + r.line(k).length);
        EXPECT_TRUE(r.c->window->timer(WindowTimer::RolePlayProgress)->isActive());
        lessonHeard = r.heard(22050);
    }
    ASSERT_TRUE(r.c->runUntil([&] { return !r.c->state().RunActive; }));
    EXPECT_EQ(r.c->state().ModeState, kStoppedState);
    EXPECT_FALSE(r.s->hasTake(2));
    EXPECT_EQ(r.study()[1].screenTakes[5], 0);
    // Lesson sound of all but A's lines (each from a little before its start) was heard.
    const std::int32_t length = r.c->model->library.lessons[0].record.lessonLength;
    EXPECT_LE(r.heard(22050), std::size_t(length - r.line(1).length - r.line(3).length));
    // Each of A's two lines may cost up to the subtitle lead and one buffer of lesson sound before
    // it, 12096 bytes a line and 24192 together.
    EXPECT_GE(r.heard(22050), std::size_t(length - r.line(1).length - r.line(3).length - 2 * (kSubtitleLead + 4096)));
    expectIdleLights(r);
    // One role-play take is enough for the upload panel.
    EXPECT_TRUE(r.rowComplete());
}

TEST(RolePlayScreen, ReplayPutsTheTakesInPlaceOfTheChosenLines) {
    RolePlay r;
    REQUIRE_ROLEPLAY(r);
    ASSERT_TRUE(r.recordBothLines());
    // The sizes are read before the replay, to be compared with what the device plays at the
    // takes' rate.
    const std::int32_t take1 = r.takeBytes(1), take3 = r.takeBytes(3);
    ASSERT_GT(take1, 0);
    ASSERT_GT(take3, 0);

    // The recording run also played lesson sound; without clearing the log its buffers would be
    // joined to the replay's first entry.
    r.c->played.clear();
    apptest::click(r.button("Sti_Play_6"));
    EXPECT_EQ(r.c->state().ModeState, 4);
    EXPECT_TRUE(r.button("Sti_Stop_6")->isEnabled());
    std::vector<int> states;
    ASSERT_TRUE(r.c->runUntil([&] {
        const int st = r.c->state().ModeState;
        if (states.empty() || states.back() != st) states.push_back(st);
        return !r.c->state().RunActive;
    }, 6000));
    // State 4 plays lesson sound and 5 plays a take, so the two takes split the lesson into three
    // parts.
    EXPECT_EQ(states, (std::vector<int>{4, 5, 4, 5, 4, kStoppedState}));
    // Heard: the lesson up to line 1, take 1, the lesson with B's line, take 3, the lesson's end.
    const auto runs = r.runs();
    // Stops the test on a wrong count, since the checks below index the five entries.
    ASSERT_EQ(runs.size(), 5u);
    const std::uint32_t rates[] = {22050, 11025, 22050, 11025, 22050};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(runs[i].first, rates[i]) << i;
    EXPECT_LE(runs[0].second, std::size_t(r.line(1).start));
    EXPECT_NEAR(double(runs[1].second), double(take1), 4096);
    EXPECT_GE(runs[2].second, std::size_t(r.line(2).length));
    EXPECT_LE(runs[2].second, std::size_t(r.line(3).start - (r.line(1).start + r.line(1).length)));
    EXPECT_NEAR(double(runs[3].second), double(take3), 4096);
    expectIdleLights(r);
    // The takes are not recorded again by a replay.
    EXPECT_EQ(r.study()[0].screenTakes[5], 1);

    // A chosen line without a take is heard from the lesson.
    r.c->voiceHost().recorder()->ClearSegment(r.study()[2].segments[1]);
    ASSERT_FALSE(r.s->hasTake(3));
    r.c->played.clear();
    apptest::click(r.button("Sti_Play_6"));
    ASSERT_TRUE(r.c->runUntil([&] { return !r.c->state().RunActive; }, 6000));
    const auto again = r.runs();
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1].first, 11025u);
    const std::size_t afterLine1 = std::size_t(r.c->model->library.lessons[0].record.lessonLength -
                                               (r.line(1).start + r.line(1).length));
    EXPECT_NEAR(double(again[2].second), double(afterLine1), 8192);
}

TEST(RolePlayScreen, DeleteRemovesEveryTakeAndTheUploadRowIsIncompleteAgain) {
    RolePlay r;
    REQUIRE_ROLEPLAY(r);
    ASSERT_TRUE(r.recordBothLines());
    ASSERT_TRUE(r.rowComplete());
    // Another lesson's or another screen's segments are not touched.
    const int followSegment = r.study()[0].segments[0];
    r.c->voiceHost().recorder()->SetSegment(followSegment, 0, 4096);
    int takes = 0;
    for (int k = 1; k <= 3; ++k) takes += r.s->hasTake(k) ? 1 : 0;
    ASSERT_EQ(takes, 2);
    // Compared as a difference, because the counter belongs to the whole client and may already
    // have moved.
    const std::int32_t discarded = r.c->state().DiscardedRecordingCount;
    apptest::click(r.button("Sti_Delete_6"));
    for (int k = 1; k <= 3; ++k) EXPECT_FALSE(r.s->hasTake(k)) << k;
    // Every thrown-away take counts towards compacting the store; a second
    // Delete has nothing left to throw away.
    EXPECT_EQ(r.c->state().DiscardedRecordingCount, discarded + takes);
    apptest::click(r.button("Sti_Delete_6"));
    EXPECT_EQ(r.c->state().DiscardedRecordingCount, discarded + takes);
    EXPECT_FALSE(r.rowComplete());
    SegmentFile::Span span;
    ASSERT_TRUE(r.c->voiceHost().recorder()->GetSegment(followSegment, span));
    EXPECT_EQ(span.end, 4096);
}

TEST(RolePlayScreen, LeadVoicePlaysTheLineUnderTheLearnersTake) {
    RolePlay r;
    REQUIRE_ROLEPLAY(r);
    apptest::click(r.button("Sti_Reclead_6"));
    EXPECT_TRUE(r.c->engine().options().RoleLeadVoice);
    EXPECT_TRUE(r.button("Sti_Reclead_6")->activeLight());
    apptest::click(r.button("Sti_Start_6"));
    // State 2 is the one to look at: in state 1 the player is still silent, and the lead voice
    // goes along with the take itself.
    ASSERT_TRUE(r.c->runUntil([&] { return r.c->state().ModeState == 2; }));
    EXPECT_TRUE(r.c->voiceHost().player()->Playing());
    EXPECT_EQ(r.c->voiceHost().player()->PlayStart(), r.line(1).start);
    // The player is limited to the line, so the lead voice cannot run on into B's line while the
    // learner is still speaking.
    EXPECT_EQ(r.c->voiceHost().player()->PlayEnd(), r.line(1).start + r.line(1).length);
    ASSERT_TRUE(r.c->runUntil([&] { return r.c->state().ModeState == 0; }));
    // The lead voice takes the score bonus away.
    const int units = rolePlayPoints(r.c->engine().run().LastScore, true, false, false);
    EXPECT_EQ(units, 2);
    // Stop comes before the next click because the lead voice button is disabled during a run and
    // would ignore it.
    apptest::click(r.button("Sti_Stop_6"));
    apptest::click(r.button("Sti_Reclead_6"));
    EXPECT_FALSE(r.button("Sti_Reclead_6")->activeLight());
}

TEST(RolePlayScreen, StopInTheMiddleOfATakeReturnsToIdle) {
    RolePlay r;
    REQUIRE_ROLEPLAY(r);
    apptest::click(r.button("Sti_Start_6"));
    // Stopping in state 2 is the hard case, with the recorder on and a take begun but not yet
    // scored.
    ASSERT_TRUE(r.c->runUntil([&] { return r.c->state().ModeState == 2; }));
    apptest::click(r.button("Sti_Stop_6"));
    EXPECT_FALSE(r.c->state().RunActive);
    EXPECT_EQ(r.c->state().ModeState, kStoppedState);
    EXPECT_FALSE(r.c->voiceHost().recorder()->Recording());
    EXPECT_FALSE(r.c->voiceHost().player()->Playing());
    EXPECT_EQ(r.c->engine().sentenceStartPos(), -1);
    expectIdleLights(r);
    // Messages of the stopped run change nothing.
    SimulatedAudio::run(50);
    EXPECT_EQ(r.c->state().ModeState, kStoppedState);
    // An interrupted take is neither scored nor counted, even after the device has been stepped
    // on.
    EXPECT_EQ(r.study()[0].screenTakes[5], 0);
}

TEST(RolePlayScreen, TheRoleLabelOpensTheChoiceAgainWhileIdle) {
    RolePlay r;
    REQUIRE_ROLEPLAY(r);
    // The lesson has no role C, but the mask is taken as the chooser gives it. The label shows C
    // bare because the name list ends at B.
    r.answer = 0b101;  // A and C
    apptest::click(r.s->LblAct_6());
    // One offer came from entering the screen and one from this click.
    EXPECT_EQ(r.offered.size(), 2u);
    EXPECT_EQ(r.s->roleMask(), 0b101u);
    EXPECT_EQ(r.s->LblAct_6()->text(), QStringLiteral("选择角色: A（Emma）, C"));
    r.answer = 0;  // the window closed without OK
    apptest::click(r.s->LblAct_6());
    EXPECT_EQ(r.s->LblAct_6()->text(), QStringLiteral("未选择角色"));
    // Not while a run is active.
    apptest::click(r.button("Sti_Start_6"));
    // Calls the handler directly, as the label is disabled during a run and a simulated click
    // would not get through to it. The offer count staying at 3 shows that the handler itself
    // refuses.
    r.s->LblAct6Click();
    EXPECT_EQ(r.offered.size(), 3u);
}

TEST(RolePlayScreen, StartBeginsAtTheEndOfTheSentenceBeforeTheFirstLineWithARole) {
    const struct {
        std::vector<int> roles;
        int after;  // 0: the lesson's start
    } cases[] = {{{1, 2, 1}, 0}, {{0, 1, 2}, 1}, {{0, 0, 2}, 2}};
    for (const auto& k : cases) {
        // Answering with no role shows that the starting point comes from the role numbers in the
        // lesson and not from the learner's choice.
        RolePlay r(dialogue(k.roles), 0);
        REQUIRE_ROLEPLAY(r);
        apptest::click(r.button("Sti_Start_6"));
        const std::int32_t expected = k.after == 0 ? 0 : r.line(k.after).start + r.line(k.after).length;
        EXPECT_EQ(r.c->voiceHost().player()->PlayStart(), expected) << k.after;
        EXPECT_EQ(r.c->engine().run().PlaybackBase, expected);
    }
}

TEST(RolePlayScreen, ALessonWithoutRolesOffersNoChoice) {
    const struct {
        LessonShape shape;
        bool enters;
    } cases[] = {
        {LessonShape{}, false},                  // no role name list: the tab does nothing
        {LessonShape{{0, 0, 0}, {"Emma"}}, true},  // names but no role numbers: nothing to choose
    };
    for (const auto& k : cases) {
        // The chooser would answer A if it were asked, so a mask of 0 proves that it was not.
        RolePlay r(k.shape, 1);
        REQUIRE_ROLEPLAY(r);
        EXPECT_TRUE(r.offered.empty());
        EXPECT_EQ(r.s->roleMask(), 0u);
        // Without role names the request is refused and the client stays in playback mode, with
        // the role-play panel hidden.
        EXPECT_EQ(r.c->state().PracticeMode, k.enters ? ModeRolePlay : ModePlayback);
        EXPECT_EQ(r.c->window->modes()->engine().host().panel(ModeRolePlay)->isVisible(), k.enters);
        if (!k.enters) continue;
        EXPECT_EQ(r.s->LblAct_6()->text(), QStringLiteral("未选择角色"));
        EXPECT_TRUE(r.button("Sti_Start_6")->isEnabled());
        // Start works without any role to choose; the dialogue is simply played.
        apptest::click(r.button("Sti_Start_6"));
        EXPECT_TRUE(r.c->state().RunActive);
    }
}

// Mid-take in both layouts: the labels sit between the panes and the buttons.
TEST(Screenshots, RolePlayMidTake) {
    const struct {
        QSize screen;
        const char* shot;
    } cases[] = {{QSize(800, 600), "modes-screen6-mid-take.png"}, {QSize(1024, 768), "modes-screen6-tall.png"}};
    for (const auto& k : cases) {
        RolePlay r(dialogue(), 1, k.screen);
        REQUIRE_ROLEPLAY(r);
        apptest::click(r.button("Sti_Start_6"));
        ASSERT_TRUE(r.c->runUntil([&] { return r.c->state().ModeState == 2; }));
        SimulatedAudio::run(6);
        // Ticks the progress timer by hand so that the panes show the current position when the
        // picture is taken.
        r.c->engine().timerTick(WindowTimer::RolePlayProgress);
        // A fixed score keeps the label from changing between runs and gives it a text to be seen
        // in the picture.
        r.s->LblScore_6()->setText(QStringLiteral("本句得分：87"));
        QWidget* panel = r.c->engine().host().panel(6);
        auto* english = panel->findChild<QWidget*>(QStringLiteral("PbEnglish_6"));
        ASSERT_TRUE(english);
        for (QLabel* label : {r.s->LblAct_6(), r.s->LblScore_6()}) {
            EXPECT_GE(label->geometry().top(), english->geometry().bottom()) << k.shot;
            // Strictly above the buttons, while the check before it lets a label touch the bottom
            // edge of the English pane.
            EXPECT_LT(label->geometry().bottom(), r.button("Sti_Start_6")->geometry().top()) << k.shot;
        }
        r.c->window->hideHint();
        const fs::path dir = apptest::screenshotDir();
        fs::create_directories(dir);
        ASSERT_TRUE(r.c->window->grab().toImage().save(QString::fromStdString((dir / k.shot).string())));
    }
}

}  // namespace
}  // namespace zelk::modestest
