/*
 * Decides what the vocabulary trainer does next and returns it as a list of effects, without
 * touching a widget, timer or sound itself. Entering, a new range or a new drill leads to
 * nextPressed, which picks an entry, builds its question and goes on through asked to playPressed.
 * An answer moves the score and the counters and ends by starting the delay timer. The order
 * within a list matters, because later effects build on what earlier ones did to the screen. bind
 * has to supply the word data before a word can be asked.
 */
#include "modes/WordTrainerFlow.h"

#include <algorithm>

namespace zelk {

WordTrainerFlow::Effects WordTrainerFlow::entered(int delayItem, int rangeItem, std::int32_t lessonId) {
    // ClearTexts has to stand before the appended effects, or it would wipe the texts of the
    // question they show.
    Effects out{ClearTexts{}, SetDelay{delayOfItem(delayItem)}};
    const Effects next = rangeChanged(rangeItem, lessonId);
    out.insert(out.end(), next.begin(), next.end());
    return out;
}

// The delay's timer asks the next word by clicking this screen's button: it
// must not do that while another screen is in front.
WordTrainerFlow::Effects WordTrainerFlow::left() { return {flow::StopTimer{kNext}, StopWord{}}; }

WordTrainerFlow::Effects WordTrainerFlow::rangeChanged(int item, std::int32_t lessonId) {
    // The list is rebuilt before nextPressed draws, so that the next word comes from the new
    // range.
    if (data_) {
        data_->range = rangeOfItem(item, lessonId);
        data_->drill = buildDrillList(data_->range, data_->table, data_->wordFile);
    }
    // Refreshed here as well, because nextPressed gives no refresh when the range has no word to
    // ask.
    Effects out{RefreshScreen{}};
    const Effects next = nextPressed();
    out.insert(out.end(), next.begin(), next.end());
    return out;
}

WordTrainerFlow::Effects WordTrainerFlow::orderChanged(int item) {
    // The order counts from the next draw on; the word being asked stays.
    order_ = std::clamp(item, 0, 2);
    return {};
}

WordTrainerFlow::Effects WordTrainerFlow::delayChanged(int item) { return {SetDelay{delayOfItem(item)}}; }

WordTrainerFlow::Effects WordTrainerFlow::drillChosen(WordDrill drill) {
    // Set first, since the draw goes by the scores of the current kind.
    drill_ = drill;
    return nextPressed();
}

WordTrainerFlow::Effects WordTrainerFlow::showExplainPressed() {
    showExplain_ = !showExplain_;
    return {RefreshScreen{}};
}

WordTrainerFlow::Effects WordTrainerFlow::showPhoneticPressed() {
    showPhonetic_ = !showPhonetic_;
    return {RefreshScreen{}};
}

WordTrainerFlow::Effects WordTrainerFlow::showSpellPressed() {
    showSpell_ = !showSpell_;
    return {RefreshScreen{}};
}

WordTrainerFlow::Effects WordTrainerFlow::nextPressed() {
    // A delay still running from the last answer would otherwise skip the new word.
    Effects out{flow::StopTimer{kNext}, HideMarks{}};
    const int entry = data_ ? nextWord(order_, data_->table, data_->drill, kind(), question_.entry, *random_) : -1;
    if (entry < 0) {
        // With entry -1 both answer handlers return no effects and playPressed only stops the
        // sound.
        question_.entry = -1;
        question_.recordNumber = 0;
        return out;
    }
    const WordFile* file = files_ ? files_(data_->table.entries[static_cast<std::size_t>(entry)].book) : nullptr;
    // An empty word file stands in for one that cannot be had; the question then has no texts and
    // no options.
    question_ = makeQuestion(data_->table, entry, file ? *file : WordFile{}, *random_);
    const Effects ask = asked();
    out.insert(out.end(), ask.begin(), ask.end());
    return out;
}

std::optional<WordTrainerFlow::Effects> WordTrainerFlow::askWord(std::uint16_t book, std::string_view word) {
    if (!data_ || word.empty()) return std::nullopt;
    const std::string key = wordKey(word);
    const auto& entries = data_->table.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].book != book || entries[i].key != key) continue;
        const WordFile* file = files_ ? files_(book) : nullptr;
        if (!file) return std::nullopt;
        // Built aside, so that a search without a match leaves the current question as it was.
        WordQuestion q = makeQuestion(data_->table, static_cast<int>(i), *file, *random_);
        // Words that share their first bytes share a key: the whole word decides.
        if (q.word != word) continue;
        question_ = std::move(q);
        Effects out{flow::StopTimer{kNext}, HideMarks{}};
        const Effects ask = asked();
        out.insert(out.end(), ask.begin(), ask.end());
        return out;
    }
    return std::nullopt;
}

WordTrainerFlow::Effects WordTrainerFlow::asked() {
    state_ = WordState::Asking;
    optionsLocked_ = false;
    askedAt_ = now();
    Effects out{ShowQuestion{}};
    const Effects play = playPressed();
    out.insert(out.end(), play.begin(), play.end());
    // The refresh shows or hides the answer box for the drill, so it comes before the focus, which
    // only a visible box takes.
    out.insert(out.end(), {RefreshScreen{}, FocusBox{}});
    return out;
}

WordTrainerFlow::WordReviewed WordTrainerFlow::reviewed(bool right) const {
    // A clock set back between asking and answering counts as 0 seconds.
    const double seconds = std::max(0.0, (now() - askedAt_) / kOneSecond);
    return WordReviewed{question_.book, question_.word, spelling(), right, seconds};
}

WordTrainerFlow::Effects WordTrainerFlow::playPressed() const {
    Effects out{StopWord{}};
    if (question_.entry >= 0 && question_.recordNumber >= 1) out.push_back(PlayWord{question_.book, question_.recordNumber});
    return out;
}

int WordTrainerFlow::step() const {
    // Only the switches offered in the drill count: showSpell_ left on in the meaning drill does
    // not shrink the step of a spelling answer.
    return spelling() ? answerStep(showPhonetic_, showExplain_) : answerStep(showPhonetic_, showSpell_);
}

void WordTrainerFlow::counted(bool right) {
    // The callers have already checked data_ and the entry.
    scoreAnswer(data_->table, data_->drill, question_.entry, kind(), right, step());
    state_ = WordState::Answered;
    ++answeredCount_[static_cast<std::size_t>(kind())];
    if (right) ++rightCount_[static_cast<std::size_t>(kind())];
}

// A second Enter in the read-only box would count the same answer again.
WordTrainerFlow::Effects WordTrainerFlow::spellingEntered(const std::string& typed) {
    if (!data_ || !spelling() || answered() || question_.entry < 0 || question_.word.empty()) return {};
    const bool right = spellingMatches(typed, question_.word);
    counted(right);
    // ShowSpelling goes before the refresh, which shows the correct word only once its label has
    // text.
    return {ShowSpelling{right}, RefreshScreen{}, ShowMark{right}, reviewed(right), flow::StartTimer{kNext}};
}

WordTrainerFlow::Effects WordTrainerFlow::optionClicked(int option) {
    if (!data_ || spelling() || answered() || question_.entry < 0 || optionsLocked_) return {};
    if (option < 1 || option > question_.optionCount) return {};
    question_.chosen = option;
    // Two options of the same meaning are both right.
    const auto& texts = question_.meanings;
    // With options 2 and 4 alike and 4 drawn as the right one, a click on 2 moves rightOption to 2
    // and counts as right.
    if (texts[static_cast<std::size_t>(option - 1)] == texts[static_cast<std::size_t>(question_.rightOption - 1)])
        question_.rightOption = option;
    const bool right = question_.chosen == question_.rightOption;
    counted(right);
    optionsLocked_ = true;
    return {RefreshScreen{}, ShowMark{right}, LockOptions{}, reviewed(right), flow::StartTimer{kNext}};
}

}  // namespace zelk
