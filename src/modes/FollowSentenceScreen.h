#pragma once
// Screen 2, sentence follow-reading: the lesson voice of one sentence plays
// (drawn in the lesson chart), the learner repeats it (the take starts when
// the learner speaks and is drawn in the learner chart), the take is scored,
// played back, and the lesson voice follows for comparison. AutoSpeed walks
// a sentence through the speeds -6..6; AutoFollow goes on by itself; the lead
// options play the voice or the accompaniment under the take. The rules are
// FollowSentenceFlow's; the screen holds the controls and carries its effects out.
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "modes/FollowSentenceFlow.h"
#include "modes/ModeEngine.h"
#include "waveform/ContourOverlay.h"

class QLabel;
class QPlainTextEdit;

namespace zelk {

class Chart;
class SkinButton;
class SkinScrollBar;
class SubScoreView;
class ViewImage;
class WaveView;
struct WaveBuffer;

// PbSentenDisp_2: the sentence in large red letters, its first part blue
// while it is spoken.
class SentenceDisplay : public QWidget {
    Q_OBJECT
public:
    explicit SentenceDisplay(QWidget* parent);
    void setTexts(const QString& english, const QString& chinese);
    void setShown(bool english, bool chinese);
    void setTallScreen(bool tall) { tall_ = tall; }
    // A lesson with its texts as pictures: these are drawn instead of the
    // strings (null: none in that language).
    void setPictures(bool asPictures, const QImage& english, const QImage& chinese);
    bool showsPictures() const { return asPictures_; }
    // Share of each string drawn blue, 0..1 (0: none): of n characters the
    // first n x share (rounded down) are blue.
    void setFill(double share);
    // The share for a position of the sentence's sound, as the text panes
    // fill: in steps of 100 bytes, complete at the sentence's end.
    void setFillAt(double position, double sentenceLength);
    double fill() const { return fill_; }
    const QString& english() const { return english_; }
    const QString& chinese() const { return chinese_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int drawWrapped(QPainter& p, const QString& text, int y, bool atSpaces);
    int drawPictureLines(QPainter& p, const QImage& picture, int y);
    QString english_, chinese_;
    bool asPictures_ = false;
    QImage englishPicture_, chinesePicture_;
    bool showEnglish_ = true, showChinese_ = true, tall_ = false;
    double fill_ = 0;
};

class FollowSentenceScreen : public ModeScreen {
    Q_OBJECT
public:
    explicit FollowSentenceScreen(ModeEngine& engine);

    void enter() override;
    void leave() override;
    void stopRun() override;
    void refreshLights() override;
    void onMessage(const WindowMessageEvent& m) override;
    void onTimer(WindowTimer t) override;

    // The buttons as the learner clicks them.
    void StartOrNext(bool next);
    void StiStop2Click();
    void StiCompare2Click();
    void toggleAutoFollow();
    void toggleAutoSpeed();
    void toggleLeadVoice();
    void toggleLeadMusic();
    void toggleEnglish();
    void toggleChinese();
    void toggleIntonation();

    QPlainTextEdit* MemoHint_2() const { return memo_; }
    QLabel* LblScore_2() const { return score_; }
    SentenceDisplay* PbSentenDisp_2() const { return display_; }
    SkinScrollBar* StiScrollbar_CurFollowSent() const { return bar_; }
    Chart* WavChart1_2() const { return chart1_; }
    Chart* WavChart2_2() const { return chart2_; }
    SubScoreView* LblSubScores_2() const { return subScores_; }
    // The contours as the charts draw them (empty: not drawn).
    const ContourLine& lessonContour() const { return lessonLine_; }
    const ContourLine& takeContour() const { return takeLine_; }
    // Where the scored take's sentence lies in the learner chart, in x units.
    static double alignedStart(std::int32_t alignOffset);

private:
    struct ChartSet {
        Chart* chart = nullptr;
        ViewImage *inUp = nullptr, *inDn = nullptr, *outUp = nullptr, *outDn = nullptr;
        ViewImage *resetUp = nullptr, *resetDn = nullptr, *playUp = nullptr, *playDn = nullptr;
    };
    ChartSet makeChart(QWidget* panel, int n);
    void arrange();
    void bindViews();
    // What the flow reads of the shell at an event.
    FollowSentenceFlow::Shell shell() const;
    // buffer: the played or recorded buffer of the message at hand.
    void carryOut(const FollowSentenceFlow::Effects& effects, const WaveBuffer* buffer = nullptr);
    void progressTick();
    void showSentence(int s);
    void showScore(int score);
    int bestScore() const;
    bool takeHeld() const;
    WaveView& view(FollowSentenceFlow::Chart chart) const;
    void onBarChanged();
    void alignLearnerChart();
    void holdLearnerAlignment();
    // The melody: the lines over the charts brought up to date from the last
    // scored take (or the lesson's marks alone), the sub-scores written.
    void refreshIntonation();
    void forgetTake();
    bool contourPressed(FollowSentenceFlow::Chart chart, Qt::MouseButton button, QPoint at);

    FollowSentenceFlow flow_;
    QPlainTextEdit* memo_ = nullptr;
    QLabel* score_ = nullptr;
    SentenceDisplay* display_ = nullptr;
    SkinScrollBar* bar_ = nullptr;
    SkinButton* next_ = nullptr;
    ChartSet set1_, set2_;
    Chart *chart1_ = nullptr, *chart2_ = nullptr;
    bool barByProgram_ = false;
    // The scored take's x range in the learner chart while the take plays back.
    bool alignHeld_ = false;
    double alignStart_ = 0, alignWidth_ = 0;
    std::vector<std::uint8_t> lastWaiting_;  // the latest input buffer seen while waiting for voice
    SubScoreView* subScores_ = nullptr;
    ContourLine lessonLine_, takeLine_;
    bool takeShown_ = false;  // the learner chart holds the scored take of LastProsody
    // The lesson-only contour of the sentence at hand (before a take), by its range.
    std::int32_t lessonLineFrom_ = -1, lessonLineTo_ = -1;
    std::vector<double> lessonOnly_;
    // How much longer than the sentence the lesson chart draws it at each
    // speed, measured each time the sentence has been drawn whole.
    std::map<int, double> stretchAtSpeed_{{6, 1.0}};
};

}  // namespace zelk
