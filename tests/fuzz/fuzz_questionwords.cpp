// The question screens' reading of a lesson sentence: the word list with its
// shuffle and gap, the typed form of the answer, the dictation line around
// the gap and the assembly's pieces, on arbitrary GBK bytes.
#include "FuzzSupport.h"
#include "common/Gbk.h"
#include "modes/QuestionRules.h"

namespace {

// Draws taken from the input's own bytes, so every path is reachable.
struct BytesRandom final : zelk::RandomSource {
    const zelk::Bytes& in;
    std::size_t at = 0;
    explicit BytesRandom(const zelk::Bytes& b) : in(b) {}
    int below(int n) override {
        if (n <= 1 || in.empty()) return 0;
        return in[at++ % in.size()] % n;
    }
};

}  // namespace

std::vector<zelk::Bytes> zelkFuzzSeeds() {
    std::vector<zelk::Bytes> seeds;
    for (const char* utf8 : {"Don't stop-it now.", "I say yes, you say no.", "Say ǜ now.", "nǐ hǎo, 我爱 you!", "..."}) {
        const std::string g = zelk::utf8ToGbkLossy(utf8);
        seeds.emplace_back(g.begin(), g.end());
    }
    return seeds;
}

void zelkFuzzOne(const zelk::Bytes& input) {
    const std::string text(input.begin(), input.end());
    BytesRandom random(input);
    const zelk::WordList list = zelk::makeWordList(text, random);
    if (list.entries.size() > static_cast<std::size_t>(zelk::kMaxWords)) __builtin_trap();
    if (list.answer.size() > zelk::kMaxAnswerBytes) __builtin_trap();
    if (zelk::typedFormOfAnswer(list.answer).size() != list.answer.size()) __builtin_trap();
    std::size_t covered = 0;
    for (const auto& w : list.entries) covered += zelk::pieceText(text, w).size();
    (void)covered;
    auto width = [](std::string_view s) { return static_cast<int>(s.size()) * 7; };
    const auto line = zelk::layoutDictation(text, list.gapOffset, list.answer, width, 560, 10, 0, 20);
    (void)line;
    std::vector<zelk::Piece> pieces;
    std::vector<int> widths;
    for (const auto& w : list.entries) {
        pieces.push_back(zelk::Piece{w});
        widths.push_back(width(zelk::pieceText(text, w)));
    }
    zelk::layoutPieces(pieces, widths, 20, 561, 0, 25);
    if (!pieces.empty()) {
        const int from = random.below(static_cast<int>(pieces.size())) + 1;
        if (auto d = zelk::dropPosition(pieces, random.below(600), random.below(300) - 10))
            zelk::movePiece(pieces, from, *d, text);
        if (pieces.size() != list.entries.size()) __builtin_trap();
    }
}
