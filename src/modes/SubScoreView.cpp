/*
 * Turns the sub-scores of the engine's last analysed take into rich text and shows them in a
 * label. showTake reads the report from the engine's run, looks up the best scores kept for that
 * sentence and passes both through subScoreRows to text(). The label starts hidden and hides again
 * whenever a run has no report, so showTake can be called after any take.
 */
#include "modes/SubScoreView.h"

#include <QStringList>

#include "modes/ModeEngine.h"

namespace zelk {

namespace {

// A sub-score's colour: good, fair, low.
QString scoreColour(int score) {
    // Both limits belong to the better band: 80 is green, 79 and 60 are amber, 59 is red.
    return score >= 80 ? QStringLiteral("#1E8A3C") : score >= 60 ? QStringLiteral("#B86E00") : QStringLiteral("#D03030");
}

}  // namespace

SubScoreView::SubScoreView(QWidget* parent, const QString& objectName) : QLabel(parent) {
    setObjectName(objectName);
    setTextFormat(Qt::RichText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setStyleSheet(QStringLiteral("QLabel { color: #0A3A8A; font-size: 14px; }"));
    hide();
}

QString SubScoreView::text(const std::vector<SubScoreRow>& rows, const QString& caption) {
    QStringList lines;
    for (const SubScoreRow& r : rows) {
        // lines is empty only for the first row, so the caption leads that row and no other.
        QString line = lines.isEmpty() && !caption.isEmpty() ? caption.toHtmlEscaped() + QStringLiteral("&nbsp;&nbsp;") : QString();
        line += QStringLiteral("<b>%1</b> <b style='color:%2'>%3</b> <span style='color:#5A6B7D'>（最高 %4）</span>")
                    .arg(QString::fromStdString(r.name), scoreColour(r.score))
                    .arg(r.score)
                    .arg(r.best);
        if (!r.hint.empty())
            line += QStringLiteral("&nbsp;&nbsp;<span style='color:#B03000'>%1</span>")
                        .arg(QString::fromStdString(r.hint).toHtmlEscaped());
        lines << line;
    }
    return lines.join(QStringLiteral("<br>"));
}

void SubScoreView::showTake(ModeEngine& engine, const QString& caption) {
    const ModeRun& run = engine.run();
    // Without a report the old rows would describe an earlier take, so they are cleared and
    // hidden.
    if (!run.LastProsody) {
        clearTake();
        return;
    }
    prosody::BestSubScores best;
    const LessonRecord* record = engine.host().lessonRecord();
    // With no store or no lesson record, best keeps its default values and the rows are still
    // shown.
    if (prosody::BestSubScoreFile* bests = engine.host().bestSubScores(); bests && record)
        best = bests->best(record->lessonId, static_cast<std::uint16_t>(run.SentenceCursor));
    setText(text(subScoreRows(*run.LastProsody, best), caption));
    show();
}

void SubScoreView::clearTake() {
    clear();
    hide();
}

}  // namespace zelk
