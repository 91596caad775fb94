#pragma once
// The rules of screen 11 (the vocabulary trainer) without its widgets: the
// range, order and delay boxes, the two drills (spelling: the word is
// heard, typed and Enter pressed; meaning: one of four meanings picked),
// the helping switches, each answer moving the word's score, and the next
// word asked when the delay runs out. The word sound itself and the word
// files of other books are the screen's to fetch.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/DateTime.h"
#include "modes/ScreenFlow.h"
#include "modes/WordRules.h"

namespace zelk {

enum class WordDrill : int {
    Spelling = kKindSpelling,
    Meaning = kKindMeaning,
};

// Whether the word asked (question().entry, -1 when the range has none)
// has had its answer; a range without words leaves the state as it was.
enum class WordState : std::uint8_t {
    Asking,
    Answered,  // the next word comes with the delay
};

class WordTrainerFlow {
public:
    static constexpr WindowTimer kNext = WindowTimer::WordNext;

    // The delay before the next word (ms).
    struct SetDelay {
        int ms;
        bool operator==(const SetDelay&) const = default;
    };
    // Entering: the answer box, the transcription and the meaning emptied.
    struct ClearTexts {
        bool operator==(const ClearTexts&) const = default;
    };
    // The right and wrong pictures hidden; one of them beside the answer.
    struct HideMarks {
        bool operator==(const HideMarks&) const = default;
    };
    struct ShowMark {
        bool right;
        bool operator==(const ShowMark&) const = default;
    };
    // The asked word's texts, the answer box open and empty in black, the
    // options enabled and drawn afresh.
    struct ShowQuestion {
        bool operator==(const ShowQuestion&) const = default;
    };
    // The word's sound from its book's word file; any word sound stopped.
    struct PlayWord {
        std::uint16_t book;
        int recordNumber;
        bool operator==(const PlayWord&) const = default;
    };
    struct StopWord {
        bool operator==(const StopWord&) const = default;
    };
    // Counters, captions, switches and boxes drawn from the flow.
    struct RefreshScreen {
        bool operator==(const RefreshScreen&) const = default;
    };
    // The answer box focused when it is shown.
    struct FocusBox {
        bool operator==(const FocusBox&) const = default;
    };
    // The spelling box read-only; a wrong spelling red with the word under it.
    struct ShowSpelling {
        bool right;
        bool operator==(const ShowSpelling&) const = default;
    };
    // The options disabled and drawn with the right and the chosen mark.
    struct LockOptions {
        bool operator==(const LockOptions&) const = default;
    };
    // An answer, for the review schedule: the word, the drill, right or
    // not, and the seconds from asking (the word played) to the answer.
    struct WordReviewed {
        std::uint16_t book;
        std::string word;  // GBK
        bool spelling, right;
        double seconds;
        bool operator==(const WordReviewed&) const = default;
    };
    using Effect = std::variant<flow::StartTimer, flow::StopTimer, SetDelay, ClearTexts, HideMarks, ShowMark,
                                ShowQuestion, PlayWord, StopWord, RefreshScreen, FocusBox, ShowSpelling, LockOptions,
                                WordReviewed>;
    using Effects = std::vector<Effect>;

    // The word file of a book (the loaded one, or another's read by the screen); null without one.
    using WordFileOf = std::function<const WordFile*(std::uint16_t book)>;

    WordTrainerFlow() : random_(std::make_unique<SystemRandom>()) {}

    void bind(WordTrainerData* data, WordFileOf files) {
        data_ = data;
        files_ = std::move(files);
    }
    // Tests give the draws of the random order and of the options.
    void setRandom(std::unique_ptr<RandomSource> random) {
        if (random) random_ = std::move(random);
    }

    // lessonId: the open lesson's, for the lesson range.
    Effects entered(int delayItem, int rangeItem, std::int32_t lessonId);
    Effects left();
    Effects rangeChanged(int item, std::int32_t lessonId);
    Effects orderChanged(int item);
    Effects delayChanged(int item);
    Effects drillChosen(WordDrill drill);
    Effects showExplainPressed();
    Effects showPhoneticPressed();
    Effects showSpellPressed();
    Effects nextPressed();
    // That word of that book asked (a review): nullopt when the word table
    // or the book's word file does not have it.
    std::optional<Effects> askWord(std::uint16_t book, std::string_view word);
    Effects playPressed() const;
    // Enter in the spelling box with its text (GBK).
    Effects spellingEntered(const std::string& typed);
    // A click on the meanings: the option under it (0 none).
    Effects optionClicked(int option);

    WordTrainerData* data() const { return data_; }
    WordDrill drill() const { return drill_; }
    bool spelling() const { return drill_ == WordDrill::Spelling; }
    int kind() const { return static_cast<int>(drill_); }
    int order() const { return order_; }
    WordState state() const { return state_; }
    const WordQuestion& question() const { return question_; }
    bool answered() const { return state_ == WordState::Answered; }
    bool optionsLocked() const { return optionsLocked_; }
    int answeredCount(int kind) const { return answeredCount_[static_cast<std::size_t>(kind)]; }
    int rightCount(int kind) const { return rightCount_[static_cast<std::size_t>(kind)]; }
    bool showExplain() const { return showExplain_; }
    bool showPhonetic() const { return showPhonetic_; }
    bool showSpell() const { return showSpell_; }

private:
    int step() const;
    void counted(bool right);
    Effects asked();
    WordReviewed reviewed(bool right) const;

    WordTrainerData* data_ = nullptr;
    WordFileOf files_;
    std::unique_ptr<RandomSource> random_;
    WordDrill drill_ = WordDrill::Spelling;
    int order_ = kOrderRandom;
    bool showExplain_ = false, showPhonetic_ = false, showSpell_ = false;
    WordQuestion question_;
    WordState state_ = WordState::Asking;
    DateTime askedAt_ = 0;
    bool optionsLocked_ = false;  // a meaning chosen: no second answer until the next word
    std::array<int, 2> answeredCount_{}, rightCount_{};
};

}  // namespace zelk
