/*
 * Builds, arranges and paints the widgets around a lesson: the study screens' panels, the score
 * strip with its title pictures, and the tool panel. The constructors create the child widgets and
 * register them under object names or mode numbers; the later calls look them up there and only
 * move, show, enable or light them. Layout calls switch between a tall and a normal arrangement.
 * Lesson data reaches a study panel as borrowed pointers that are read at paint time, while scores
 * are turned into label text at once. Clicks in the tool panel leave it as signals, the screen
 * buttons sending their mode number.
 */
#include "app/StudyPanels.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

#include "common/Gbk.h"
#include "controls/SkinPainter.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"
#include "library/StudyRecords.h"

namespace zelk {

namespace {

// The same 168 separates the two panel heights (634 - 466) and the two positions of the return
// picture (523 - 355), so these values have to change together.
constexpr int kNormalShift = 168;  // normal positions sit this much higher than the tall ones

// The size is in pixels, not points, so the text keeps fitting the fixed pixel rectangles it is
// drawn in whatever the screen's DPI.
QFont faceOf(const char* family, int pixels) {
    QFont f(QString::fromUtf8(family));
    f.setPixelSize(pixels);
    return f;
}

}  // namespace

// The test paper check comes first, so a record that answers yes to both questions counts as a
// test paper.
LessonKind lessonKindOf(const LessonRecord& record) {
    if (record.isTestPaper()) return LessonKind::TestPaper;
    if (record.isSong()) return LessonKind::Song;
    return LessonKind::Normal;
}

// The order matters: the ToolPanel constructor takes the first name as the normal button and the
// second as the song button. Modes outside 1 to 11 give an empty list, so no button is made for
// them.
std::vector<std::string> toolButtonNames(int mode) {
    const std::string n = std::to_string(mode);
    if (mode == 1 || mode == 2 || mode == 7 || mode == 8) return {"StiButton_" + n + "_T", "StiButton_" + n + "A_T"};
    if (mode >= 3 && mode <= 11) return {"StiButton_" + n + "_T"};
    return {};
}

QString studyPanelName(int mode) {
    return mode == ModeWords ? QStringLiteral("Panel_Word") : QStringLiteral("Panel_%1").arg(mode);
}

// ---- StudyPanel ------------------------------------------------------------------------

StudyPanel::StudyPanel(int mode, QWidget* parent) : QWidget(parent), mode_(mode) {
    setObjectName(studyPanelName(mode));
    // Every control of this mode's table gets a button here, which is what lets refreshButtons
    // walk the same table later without checking for null.
    for (const ControlPlace& place : screenControls(mode)) add(place);
    if (mode == ModePlayback) {
        // ImgReturn_1: the return picture of screen 1.
        auto* ret = new QLabel(this);
        ret->setObjectName(QStringLiteral("ImgReturn_1"));
        ret->setPixmap(QPixmap::fromImage(skin::paintPicture(skin::Picture::ReturnToList, devicePixelRatioF())));
        // The label must have its final size before applyLayout runs, because its x position is
        // worked out from its width.
        ret->adjustSize();
    }
    // add() leaves the buttons at their tall positions; this call brings them and the panel to the
    // normal layout, and finds the return picture only because it already exists.
    applyLayout(false);
}

// Registers one button in three places: the list keeps table order, the array finds it by control
// kind, and the map keeps its designed top. The button is a child of the panel, so Qt deletes it
// with the panel and the stored pointers own nothing. If two places had the same control kind,
// control() would return the later one.
SkinButton* StudyPanel::add(const ControlPlace& place) {
    auto* b = new SkinButton(this);
    b->setObjectName(QString::fromLatin1(place.objectName));
    skin::applyButtonSkin(*b, place.objectName);
    b->move(place.x, place.tallTop);
    buttons_.push_back(b);
    controls_[static_cast<size_t>(place.control)] = b;
    tallTops_[b] = place.tallTop;
    return b;
}

// Compares object names one by one and returns the first match, or null when no button of this
// screen has that name.
SkinButton* StudyPanel::button(const std::string& name) const {
    for (auto* b : buttons_)
        if (b->objectName() == QString::fromStdString(name)) return b;
    return nullptr;
}

void StudyPanel::setBackground(const QImage& image) {
    background_ = image;
    update();
}

// Positions are computed from the stored tall top, never from the current y, so repeated calls
// don't make the buttons drift. A button with tall top 540 goes to 372 in the normal layout and
// back to 540 in the tall one.
void StudyPanel::applyLayout(bool tall) {
    tall_ = tall;
    resize(595, tall ? 634 : 466);
    for (auto* b : buttons_) b->move(b->x(), tallTops_[b] - (tall ? 0 : kNormalShift));
    // In the toggle row, left of the language switches: clear of the panes
    // and of the buttons in both layouts.
    if (auto* ret = findChild<QLabel*>(QStringLiteral("ImgReturn_1")))
        ret->move(516 - ret->width() - 8, tall ? 523 : 355);
}

// Only the pointers are kept, and paintEvent reads through them at each repaint. Both objects must
// therefore outlive their use here or be replaced by another call first; a null record leaves just
// the background.
void StudyPanel::setLesson(const LessonRecord* record, const OpenLesson* lesson) {
    record_ = record;
    lesson_ = lesson;
    update();
}

void StudyPanel::setPlaceholderText(bool on) {
    placeholder_ = on;
    update();
}

// Changes visibility only; enabling and lights belong to refreshButtons, so the two can be called
// in either order.
void StudyPanel::setSong(bool song) {
    song_ = song;
    auto show = [this](StudyControl c, bool on) {
        // A screen's table need not contain each kind of control, so a missing one is skipped.
        if (SkinButton* b = control(c)) b->setVisible(on);
    };
    for (StudyControl c : {StudyControl::SongLead, StudyControl::SongMusic}) show(c, song);
    // Screen 6 keeps its lead switch for songs too.
    if (mode_ != ModeRolePlay) show(StudyControl::RecLead, !song);
    for (StudyControl c : {StudyControl::AutoFollow, StudyControl::AutoSpeed}) show(c, !song);
    if (mode_ == ModeRecite) show(StudyControl::Compare, !song);
    // On these four screens a song hides the two language buttons. On other screens the second
    // half of the condition below is true, so they stay visible for songs as well.
    const bool textScreen = mode_ == ModePlayback || mode_ == ModeFollowSentence || mode_ == ModeFollowText || mode_ == ModeRecite;
    for (StudyControl c : {StudyControl::English, StudyControl::Chinese}) show(c, !song || !textScreen);
}

// Must be called again whenever the run state, the display flags or the first sentence change,
// since nothing here watches the state.
void StudyPanel::refreshButtons(const StudyState& state, bool firstSentenceHasChinese) {
    for (const ControlPlace& place : screenControls(mode_)) {
        SkinButton* b = control(place.control);
        switch (place.control) {
            case StudyControl::Stop: b->setEnabled(state.RunActive); break;
            case StudyControl::English:
                b->setEnabled(!state.RunActive);
                b->setActiveLight(state.Display.english);
                break;
            case StudyControl::Chinese:
                // The light on the next line follows the display flag alone, so the Chinese button
                // can be lit while it is disabled.
                b->setEnabled(!state.RunActive && firstSentenceHasChinese);
                b->setActiveLight(state.Display.chinese);
                break;
            default: b->setEnabled(!state.RunActive);
        }
    }
}

// The background is painted before the early return, so it appears even without a lesson or with
// the placeholder text off.
void StudyPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!background_.isNull()) p.drawImage(0, 0, background_);
    else p.fillRect(rect(), QColor(0xFB, 0xFC, 0xFE));
    // The record alone is enough for the two titles; the sentences further down also need the open
    // lesson.
    if (!record_ || !placeholder_) return;
    p.setRenderHint(QPainter::TextAntialiasing);
    // The lesson's titles and, below them, its sentences as plain subtitles;
    // the screen's own text panes draw over this area.
    const int textBottom = height() - 130;
    p.setPen(QColor(0x22, 0x38, 0x4F));
    p.setFont(faceOf("黑体", 20));
    p.drawText(QRect(24, 14, width() - 48, 28), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(gbkToUtf8(record_->chineseTitle)));
    p.setFont(faceOf("Times New Roman", 19));
    p.setPen(QColor(0x2F, 0x6F, 0xB2));
    p.drawText(QRect(24, 44, width() - 48, 26), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(gbkToUtf8(record_->englishTitle)));
    p.fillRect(QRect(24, 76, width() - 48, 1), QColor(0xD5, 0xDF, 0xEA));
    if (!lesson_ || mode_ == ModeWords) return;
    int y = 88;
    for (const Sentence& s : lesson_->sentences) {
        // 44 is the room for an English line (23) plus a Chinese one (21), demanded even if the
        // sentence has no Chinese. At height 466 the limit is 336: sentences with both lines
        // advance 50 pixels, start at 88, 138, 188, 238 and 288, and the next at 338 is dropped.
        if (y + 44 > textBottom) break;
        auto textOf = [&](int index) -> QString {
            // An index outside the text list yields an empty string, so such a sentence leaves a
            // blank line instead of reading past the list.
            if (index < 0 || static_cast<std::size_t>(index) >= lesson_->textList.size()) return {};
            return QString::fromStdString(gbkToUtf8(lesson_->textList[static_cast<std::size_t>(index)]));
        };
        p.setFont(faceOf("Times New Roman", 19));
        p.setPen(QColor(0x22, 0x38, 0x4F));
        p.drawText(QRect(24, y, width() - 48, 22), Qt::AlignLeft | Qt::AlignVCenter, textOf(s.englishText));
        y += 23;
        // Index 0 counts as no Chinese text here, although textOf itself would accept it. Without
        // the line the sentence takes 29 pixels instead of 50.
        if (s.chineseText >= 1) {
            p.setFont(faceOf("宋体", 16));
            p.setPen(QColor(0x6B, 0x7F, 0x95));
            p.drawText(QRect(24, y, width() - 48, 20), Qt::AlignLeft | Qt::AlignVCenter, textOf(s.chineseText));
            y += 21;
        }
        y += 6;
    }
}

// ---- ScoreStrip ------------------------------------------------------------------------

namespace {

// Gives the key used in titles_: mode 7 becomes Image_7, or Image_7A for a song. The word screen
// has one name, whatever the song flag says.
QString titleName(int mode, bool song) {
    if (mode == ModeWords) return QStringLiteral("Image_word");
    return QStringLiteral("Image_%1%2").arg(mode).arg(song ? QStringLiteral("A") : QString());
}

}  // namespace

ScoreStrip::ScoreStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel_Score"));
    strip_ = skin::paintScoreStrip(devicePixelRatioF());
    // The strip's size comes from its picture, so the picture has to be painted first.
    resize(skin::logicalSize(strip_));
    for (int mode = 1; mode <= kStudyModes; ++mode) {
        for (bool song : {false, true}) {
            // Only these four modes get a second title, matching the modes for which
            // toolButtonNames returns two names.
            if (song && !(mode == 1 || mode == 2 || mode == 7 || mode == 8)) continue;
            auto* l = new QLabel(this);
            l->setObjectName(titleName(mode, song));
            l->setPixmap(QPixmap::fromImage(skin::paintScreenTitle(mode, song, devicePixelRatioF())));
            l->adjustSize();
            l->move(0, 0);
            // All titles share the position 0, 0 and start hidden, so none is seen until showTitle
            // picks one.
            l->hide();
            titles_[l->objectName()] = l;
        }
    }
    auto makeLabel = [this](const char* name, int x) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(faceOf("宋体", 15));
        l->setStyleSheet(QStringLiteral("color: #22384F;"));
        l->setGeometry(x, 0, 170, 44);
        return l;
    };
    // The points label shows "points/maximum"; its caption says what they are.
    auto* caption = makeLabel("Label_PointsCaption", 250);
    caption->setText(QStringLiteral("本课积分："));
    // Shrinks the caption to its text so that the points label can start right at its end; the
    // fixed height then restores the 44 pixels the other labels have, keeping the text on one line
    // with them.
    caption->adjustSize();
    caption->setFixedHeight(44);
    points_ = makeLabel("LblScore_CurBok", 250 + caption->width());
    average_ = makeLabel("LblScore_Record", 420);
    // Needs both score labels to exist already, as it writes into them.
    setScores(StudyRecord{});
}

// Hides every title but the matching one. A name that was never created, such as Image_3A, leaves
// no title visible.
void ScoreStrip::showTitle(int mode, bool song) {
    const QString name = titleName(mode, song);
    for (auto& [n, l] : titles_) l->setVisible(n == name);
    if (auto it = titles_.find(name); it != titles_.end()) it->second->raise();
}

QString ScoreStrip::currentTitle() const {
    // isVisibleTo(this) asks whether the label would show if the strip did, so the answer is right
    // even while the strip itself is hidden. With no title chosen the result is empty.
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

// ---- ToolPanel -------------------------------------------------------------------------

ToolPanel::ToolPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PnlTool"));
    auto make = [this](const std::string& name) {
        auto* b = new SkinButton(this);
        b->setObjectName(QString::fromStdString(name));
        skin::applyButtonSkin(*b, name);
        b->setActiveLight(true);
        // Enter and leave events go to the button, not to the panel; the filter lets the panel see
        // them and set the lights of all its buttons together.
        b->installEventFilter(this);
        byName_[name] = b;
        return b;
    };
    for (int mode = 1; mode <= kStudyModes; ++mode) {
        const auto names = toolButtonNames(mode);
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto* b = make(names[i]);
            screenButtons_.push_back(b);
            (i == 0 ? switches_[mode].normal : switches_[mode].song) = b;
            // The normal and the song button of a mode emit the same number, so the receiver can't
            // tell from the signal which one was clicked.
            connect(b, &SkinButton::clicked, this, [this, mode] { emit screenRequested(mode); });
        }
    }
    list_ = make("Sti_List_T");
    settings_ = make("Sti_Set_T");
    upload_ = make("Sti_Upload_T");
    connect(list_, &SkinButton::clicked, this, &ToolPanel::listRequested);
    connect(settings_, &SkinButton::clicked, this, &ToolPanel::settingsRequested);
    connect(upload_, &SkinButton::clicked, this, &ToolPanel::uploadRequested);
    speed_ = new SkinScrollBar(this);
    speed_->setObjectName(QStringLiteral("StiScrollbar_Speed"));
    noise_ = new SkinScrollBar(this);
    noise_->setObjectName(QStringLiteral("StiScrollbar_Noise"));
    for (auto* bar : {speed_, noise_}) {
        bar->setKind(sbHorizontal);
        skin::applyScrollSkin(*bar, skin::ScrollStyle::Slider, skin::kSpeedTrackLength);
        // One level a press in the track, repeated every half second while held.
        bar->setLargeChange(1);
        bar->setInterval(500);
    }
    speed_->setParams(0, 6, -6);  // thirteen speeds; 0 is the normal one
    noise_->setParams(0, 9, 0);   // ten noise levels
    // Both calls use the buttons and sliders made above, so they have to stay at the end.
    applyLayout(false);
    arrangeForLesson(LessonKind::Normal, false);
}

// Passing null lights every enabled button, since none of them equals null.
void ToolPanel::hoverButton(SkinButton* under) {
    // A disabled button keeps its light: lit it marks the screen in front.
    for (auto& [name, b] : byName_)
        if (b->isEnabled()) b->setActiveLight(b != under);
}

bool ToolPanel::eventFilter(QObject* watched, QEvent* event) {
    // Entering a disabled button is treated like leaving: it passes null, so the enabled buttons
    // are all lit. The event is then handed on to the base class, not consumed.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        if (auto* b = qobject_cast<SkinButton*>(watched))
            hoverButton(event->type() == QEvent::Enter && b->isEnabled() ? b : nullptr);
    return QWidget::eventFilter(watched, event);
}

SkinButton* ToolPanel::button(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

void ToolPanel::setBackground(const QImage& image) {
    background_ = image;
    update();
}

void ToolPanel::applyLayout(bool tall) {
    tall_ = tall;
    resize(205, tall ? 678 : 510);
    const auto l = skin::toolPanelLayout(tall);
    speed_->move(l.speedSlider);
    noise_->move(l.noiseSlider);
    const QRect bottom = l.bottomButtons;
    list_->move(bottom.x() + 1, bottom.y());
    settings_->move(bottom.x() + 98, bottom.y());
    upload_->move(bottom.x() + 50, bottom.y() + 36);
}

// Starts by hiding all screen buttons, so nothing remains from the previous lesson kind. The list,
// settings and upload buttons are not in screenButtons_ and stay as they are.
void ToolPanel::arrangeForLesson(LessonKind kind, bool bookHasWords) {
    kind_ = kind;
    for (auto* b : screenButtons_) b->hide();
    const int width = 62, gap = 1;
    if (kind == LessonKind::Song) {
        // The four song screens in one centred column.
        const int x = (205 - width) / 2;
        const int tops[4] = {65, 101, 137, 173};
        int i = 0;
        for (int mode : {ModePlayback, ModeFollowSentence, ModeFollowText, ModeRecite}) {
            SkinButton* b = switches_[mode].song;
            b->move(x, tops[i++]);
            b->show();
        }
        return;
    }
    std::vector<SkinButton*> shown;
    for (int mode = ModePlayback; mode <= ModeRecite; ++mode) shown.push_back(switches_[mode].normal);
    if (kind == LessonKind::TestPaper) {
        shown.push_back(switches_[ModeMockTest].normal);
        shown.push_back(switches_[ModeQuestionDrill].normal);
    }
    if (bookHasWords) shown.push_back(switches_[ModeWords].normal);
    const int tops[4] = {kind == LessonKind::TestPaper ? 57 : 65, kind == LessonKind::TestPaper ? 88 : 101,
                         kind == LessonKind::TestPaper ? 119 : 137, kind == LessonKind::TestPaper ? 150 : 173};
    // Three columns of 62 with two gaps of 1 take 188 of the 205 pixels, which puts left at 8 and
    // the columns at 8, 71 and 134.
    const int left = (205 - 3 * width - 2 * gap) / 2;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SkinButton* b = shown[i];
        // Fills row by row: index 4 is column 1 of row 1, so x = 71 and y = 101, or 88 for a test
        // paper. The row is capped at 3, the last entry of tops.
        b->move(left + static_cast<int>(i % 3) * (width + gap), tops[std::min<std::size_t>(i / 3, 3)]);
        b->show();
    }
}

void ToolPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!background_.isNull()) p.drawImage(0, 0, background_);
    else p.fillRect(rect(), QColor(0xF6, 0xF8, 0xFB));
}

}  // namespace zelk
