#pragma once
// Screen 11, the vocabulary trainer (Panel_Word): the words of the current
// book, of the open lesson or of the learner's word bank, drilled by
// spelling (the word is played, the learner types it and presses Enter) or
// by meaning (the learner picks one of four meanings). Each answer moves the
// word's score in the learner's word table; the next word prefers low
// scores. After an answer Timer6 (the delay box) asks the next word. The
// rules are WordTrainerFlow's; the screen draws, fetches the word sounds and
// files, and carries the flow's effects out.
//
// The word table and the loaded word file belong to the client; the shell
// lends them, the data folder and the window's MP3 player with bind().
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "common/AppDir.h"
#include "modes/ModeEngine.h"
#include "modes/WordRules.h"
#include "modes/WordTrainerFlow.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace zelk {

class WordOptionsBox;

struct WordTrainerBinding {
    WordTrainerData* data = nullptr;
    AppDir appDir;
    std::function<int()> firstFreeTempNumber;  // temp/<n>.tmp left free at start
    std::function<void(const std::filesystem::path& mp3)> playMp3;
    std::function<void()> stopMp3;
};

class WordTrainerScreen : public ModeScreen {
    Q_OBJECT
public:
    explicit WordTrainerScreen(ModeEngine& engine);
    ~WordTrainerScreen() override;

    void bind(WordTrainerBinding binding);
    // Tests give the draws of the random order and of the options.
    void setRandom(std::unique_ptr<RandomSource> random);

    void enter() override;
    void leave() override;
    void refreshLights() override;

    // What the learner does.
    void StiButtonSpellClick();
    void StiButtonExplainClick();
    void StiButtonWordNextClick();
    void StiButtonPlayWordClick();
    void StiButtonShowExplainClick();
    void StiButtonShowPhoneticClick();
    void StiButtonShowSpellClick();
    void ComboBoxRangeChange(int item);
    void ComboBoxQueeTypeChange(int item);
    void ComboBoxTimerChange(int item);
    void EditFillWordEnter();  // Enter in Edit_FillWord
    void PaintBoxWordClick(QPoint at);

    // A review asks one word of a book (GBK); false when it cannot be asked.
    bool askWord(std::uint16_t book, std::string_view word);
    // While set, the next word (the button or the delay after an answer) is
    // the holder's to bring when it returns true.
    std::function<bool()> nextTaken;

    // State, for the shell and tests.
    const WordTrainerFlow& flow() const { return flow_; }
    int drillKind() const { return flow_.kind(); }
    int order() const { return flow_.order(); }
    const WordQuestion& question() const { return flow_.question(); }
    bool answered() const { return flow_.answered(); }
    int answeredCount(int kind) const { return flow_.answeredCount(kind); }
    int rightCount(int kind) const { return flow_.rightCount(kind); }
    bool showExplain() const { return flow_.showExplain(); }
    bool showPhonetic() const { return flow_.showPhonetic(); }
    bool showSpell() const { return flow_.showSpell(); }
    // The file the last word sound was written to (empty before any).
    const std::filesystem::path& lastSoundFile() const { return lastSound_; }
    // The click boxes of the drawn options (panel coordinates of PaintBox_Word).
    std::vector<OptionBox> optionBoxes() const;

    QComboBox* ComboBox_Range() const { return range_; }
    QComboBox* ComboBox_QueeType() const { return orderBox_; }
    QComboBox* ComboBox_Timer() const { return delayBox_; }
    QLineEdit* Edit_FillWord() const { return edit_; }
    QWidget* PaintBox_Word() const;
    QLabel* label(const char* name) const;

signals:
    // An answer was judged (after the word's score and review moved).
    void wordAnswered(bool right);

private:
    friend class WordOptionsBox;
    WordTrainerData* data() const { return binding_.data; }
    void carryOut(const WordTrainerFlow::Effects& effects);
    void arrange();
    void refreshScreen();
    void showQuestion();
    void showAnswerPicture(bool right);
    void playWord(std::uint16_t book, int recordNumber);
    std::int32_t lessonId() const;
    const WordFile* fileOfBook(std::uint16_t book);
    std::optional<std::filesystem::path> wordFilePath(std::uint16_t book) const;
    std::filesystem::path nextTempFile();
    void paintOptions(QPainter& p) const;

    WordTrainerBinding binding_;
    WordTrainerFlow flow_;
    QWidget* panel_ = nullptr;
    QComboBox* range_ = nullptr;
    QComboBox* orderBox_ = nullptr;
    QComboBox* delayBox_ = nullptr;
    QLineEdit* edit_ = nullptr;
    WordOptionsBox* options_ = nullptr;
    QLabel* right_ = nullptr;
    QLabel* wrong_ = nullptr;

    // A word of another book than the loaded one is read from its file once.
    std::uint16_t otherBook_ = 0;
    std::optional<WordFile> otherFile_;
    int tempNumber_ = 0;  // 0: not taken from the data folder yet
    std::filesystem::path lastSound_;
};

}  // namespace zelk
