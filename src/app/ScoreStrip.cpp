/*
 * Paints the strip background once into an image and lays the title pictures and score labels over
 * it as child widgets. The title labels are all made up front, hidden, and kept in a map by object
 * name; showTitle only switches which one is visible. Scores arrive as a study record or as ready
 * text, and both ways end in the same two labels.
 */
#include "app/ScoreStrip.h"

#include <QLabel>
#include <QPainter>

#include "app/StudyState.h"
#include "controls/Fonts.h"
#include "controls/SkinPainter.h"
#include "library/StudyRecords.h"

namespace zelk {

namespace {

// The name serves as object name and map key alike: mode 7 gives "Image_7", its song form
// "Image_7A".
QString titleName(int mode, bool song) {
    if (mode == ModeWords) return QStringLiteral("Image_word");
    return QStringLiteral("Image_%1%2").arg(mode).arg(song ? QStringLiteral("A") : QString());
}

}  // namespace

ScoreStrip::ScoreStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel_Score"));
    strip_ = skin::paintScoreStrip(devicePixelRatioF());
    resize(skin::logicalSize(strip_));
    for (int mode = 1; mode <= kStudyModes; ++mode) {
        for (bool song : {false, true}) {
            // Only these four modes have a song picture. Asking showTitle for another mode's song
            // form finds no label and leaves every title hidden.
            if (song && !(mode == 1 || mode == 2 || mode == 7 || mode == 8)) continue;
            auto* l = new QLabel(this);
            l->setObjectName(titleName(mode, song));
            l->setPixmap(QPixmap::fromImage(skin::paintScreenTitle(mode, song, devicePixelRatioF())));
            l->adjustSize();
            l->move(0, 0);
            l->hide();
            titles_[l->objectName()] = l;
        }
    }
    auto makeLabel = [this](const char* name, int x) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(designFont("宋体", 15));
        l->setStyleSheet(QStringLiteral("color: #22384F;"));
        l->setGeometry(x, 0, 170, 44);
        return l;
    };
    // The points label shows "points/maximum"; its caption says what they are.
    auto* caption = makeLabel("Label_PointsCaption", 250);
    caption->setText(QStringLiteral("本课积分："));
    caption->adjustSize();
    caption->setFixedHeight(44);
    // Placed right after the caption's measured width: a caption 80 wide puts the points at x 330.
    points_ = makeLabel("LblScore_CurBok", 250 + caption->width());
    average_ = makeLabel("LblScore_Record", 420);
    setScores(StudyRecord{});
}

void ScoreStrip::showTitle(int mode, bool song) {
    const QString name = titleName(mode, song);
    for (auto& [n, l] : titles_) l->setVisible(n == name);
    if (auto it = titles_.find(name); it != titles_.end()) it->second->raise();
}

QString ScoreStrip::currentTitle() const {
    // Visibility is asked relative to the strip, so the answer holds even while the strip itself
    // is not on screen.
    for (const auto& [n, l] : titles_)
        if (l->isVisibleTo(this)) return n;
    return {};
}

void ScoreStrip::setScores(const StudyRecord& record) {
    setPointsText(QString::fromStdString(lessonPointsText(record)));
    setAverageText(QString::fromStdString(averageScoreText(record)));
}

void ScoreStrip::setPointsText(const QString& text) { points_->setText(text); }

void ScoreStrip::setAverageText(const QString& text) { average_->setText(text); }

void ScoreStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, strip_);
}

}  // namespace zelk
