/*
 * Builds and runs the button panel of one study screen from the table that screenControls gives
 * for its mode. The constructor creates the buttons and records their tall-layout tops, and
 * applyLayout derives both layouts from those. setSong decides which buttons are visible and
 * refreshButtons which are enabled, independently of each other. Painting draws the background
 * and, when asked for, the lesson's titles and sentences as plain text.
 */
#include "app/StudyPanel.h"

#include <QLabel>
#include <QPainter>

#include "common/Gbk.h"
#include "controls/Fonts.h"
#include "controls/SkinButton.h"
#include "controls/SkinPainter.h"

namespace zelk {

namespace {

constexpr int kNormalShift = 168;  // normal positions sit this much higher than the tall ones

}  // namespace

QString studyPanelName(int mode) {
    return mode == ModeWords ? QStringLiteral("Panel_Word") : QStringLiteral("Panel_%1").arg(mode);
}

StudyPanel::StudyPanel(int mode, QWidget* parent) : QWidget(parent), mode_(mode) {
    setObjectName(studyPanelName(mode));
    for (const ControlPlace& place : screenControls(mode)) add(place);
    if (mode == ModePlayback) {
        // ImgReturn_1: the return picture of screen 1.
        auto* ret = new QLabel(this);
        ret->setObjectName(QStringLiteral("ImgReturn_1"));
        ret->setPixmap(QPixmap::fromImage(skin::paintPicture(skin::Picture::ReturnToList, devicePixelRatioF())));
        // applyLayout places the label by its width, so it needs its final size first.
        ret->adjustSize();
    }
    // Comes last because add leaves the buttons at their tall positions and applyLayout looks the
    // return picture up by name.
    applyLayout(false);
}

// The panel owns the button as its Qt parent; the lists here hold plain pointers for lookup by
// order, control and layout top.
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

SkinButton* StudyPanel::button(const std::string& name) const {
    for (auto* b : buttons_)
        if (b->objectName() == QString::fromStdString(name)) return b;
    return nullptr;
}

void StudyPanel::setBackground(const QImage& image) {
    background_ = image;
    update();
}

// Positions are computed from the stored tall tops, not the current ones, so repeated calls do not
// drift. A tall top of 560 becomes 392 in the normal layout. The heights differ by the same 168
// pixels, so buttons keep their distance from the bottom edge.
void StudyPanel::applyLayout(bool tall) {
    tall_ = tall;
    resize(595, tall ? 634 : 466);
    for (auto* b : buttons_) b->move(b->x(), tallTops_[b] - (tall ? 0 : kNormalShift));
    // In the toggle row, left of the language switches: clear of the panes
    // and of the buttons in both layouts.
    if (auto* ret = findChild<QLabel*>(QStringLiteral("ImgReturn_1")))
        ret->move(516 - ret->width() - 8, tall ? 523 : 355);
}

// Keeps the pointers without copying, so both objects must stay alive until they are replaced
// here. A null record leaves just the background; a null lesson still shows the titles.
void StudyPanel::setLesson(const LessonRecord* record, const OpenLesson* lesson) {
    record_ = record;
    lesson_ = lesson;
    update();
}

void StudyPanel::setPlaceholderText(bool on) {
    placeholder_ = on;
    update();
}

// A control the screen does not have is skipped, so one set of rules serves all modes. The
// language switches disappear for songs on the four text screens and stay on the others.
void StudyPanel::setSong(bool song) {
    song_ = song;
    auto show = [this](StudyControl c, bool on) {
        if (SkinButton* b = control(c)) b->setVisible(on);
    };
    for (StudyControl c : {StudyControl::SongLead, StudyControl::SongMusic}) show(c, song);
    // Screen 6 keeps its lead switch for songs too.
    if (mode_ != ModeRolePlay) show(StudyControl::RecLead, !song);
    for (StudyControl c : {StudyControl::AutoFollow, StudyControl::AutoSpeed}) show(c, !song);
    if (mode_ == ModeRecite) show(StudyControl::Compare, !song);
    const bool textScreen = mode_ == ModePlayback || mode_ == ModeFollowSentence || mode_ == ModeFollowText || mode_ == ModeRecite;
    for (StudyControl c : {StudyControl::English, StudyControl::Chinese}) show(c, !song || !textScreen);
}

// Stop is the reverse of the rest: it works only during a run, while the others are locked. The
// loop walks the same table as the constructor, which is why b is used without a null check. The
// language lights follow the display state even while their buttons are disabled.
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
                b->setEnabled(!state.RunActive && firstSentenceHasChinese);
                b->setActiveLight(state.Display.chinese);
                break;
            default: b->setEnabled(!state.RunActive);
        }
    }
}

void StudyPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!background_.isNull()) p.drawImage(0, 0, background_);
    else p.fillRect(rect(), QColor(0xFB, 0xFC, 0xFE));
    if (!record_ || !placeholder_) return;
    p.setRenderHint(QPainter::TextAntialiasing);
    // The lesson's titles and, below them, its sentences as plain subtitles;
    // the screen's own text panes draw over this area.
    const int textBottom = height() - 130;
    p.setPen(QColor(0x22, 0x38, 0x4F));
    p.setFont(designFont("黑体", 20));
    p.drawText(QRect(24, 14, width() - 48, 28), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(gbkToUtf8(record_->chineseTitle)));
    p.setFont(designFont("Times New Roman", 19));
    p.setPen(QColor(0x2F, 0x6F, 0xB2));
    p.drawText(QRect(24, 44, width() - 48, 26), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(gbkToUtf8(record_->englishTitle)));
    p.fillRect(QRect(24, 76, width() - 48, 1), QColor(0xD5, 0xDF, 0xEA));
    if (!lesson_ || mode_ == ModeWords) return;
    int y = 88;
    for (const Sentence& s : lesson_->sentences) {
        // Stops before a sentence that might not fit. With translations a sentence takes 23 + 21 +
        // 6 = 50 pixels, so the normal layout, ending at 466 - 130 = 336, shows five: the fifth
        // starts at 288 and 288 + 44 = 332 fits.
        if (y + 44 > textBottom) break;
        // An index outside the text list gives empty text instead of reading past it.
        auto textOf = [&](int index) -> QString {
            if (index < 0 || static_cast<std::size_t>(index) >= lesson_->textList.size()) return {};
            return QString::fromStdString(gbkToUtf8(lesson_->textList[static_cast<std::size_t>(index)]));
        };
        p.setFont(designFont("Times New Roman", 19));
        p.setPen(QColor(0x22, 0x38, 0x4F));
        p.drawText(QRect(24, y, width() - 48, 22), Qt::AlignLeft | Qt::AlignVCenter, textOf(s.englishText));
        y += 23;
        // Index 0 or below counts as no translation, and the next sentence moves up by the 21
        // pixels saved.
        if (s.chineseText >= 1) {
            p.setFont(designFont("宋体", 16));
            p.setPen(QColor(0x6B, 0x7F, 0x95));
            p.drawText(QRect(24, y, width() - 48, 20), Qt::AlignLeft | Qt::AlignVCenter, textOf(s.chineseText));
            y += 21;
        }
        y += 6;
    }
}

}  // namespace zelk
