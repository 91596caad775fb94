/*
 * Builds the tool panel, decides which screen buttons a lesson offers and where they stand, and
 * turns clicks into signals. The constructor makes one button per name from toolButtonNames and
 * files it by name and by mode; arrangeForLesson later picks from those tables by lesson kind.
 * applyLayout separately places the sliders and the three bottom buttons for the tall or normal
 * height. Mouse events of the buttons pass through an event filter that keeps their hover lights
 * in step.
 */
#include "app/ToolPanel.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

#include "controls/SkinButton.h"
#include "controls/SkinPainter.h"
#include "controls/SkinScrollBar.h"

namespace zelk {

// A record that is both a test paper and a song is handled as a test paper, because that is asked
// first.
LessonKind lessonKindOf(const LessonRecord& record) {
    if (record.isTestPaper()) return LessonKind::TestPaper;
    if (record.isSong()) return LessonKind::Song;
    return LessonKind::Normal;
}

// Mode 2 gives StiButton_2_T and StiButton_2A_T, mode 5 only StiButton_5_T, and mode 12 nothing.
std::vector<std::string> toolButtonNames(int mode) {
    const std::string n = std::to_string(mode);
    if (mode == 1 || mode == 2 || mode == 7 || mode == 8) return {"StiButton_" + n + "_T", "StiButton_" + n + "A_T"};
    if (mode >= 3 && mode <= 11) return {"StiButton_" + n + "_T"};
    return {};
}

ToolPanel::ToolPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PnlTool"));
    auto make = [this](const std::string& name) {
        auto* b = new SkinButton(this);
        b->setObjectName(QString::fromStdString(name));
        skin::applyButtonSkin(*b, name);
        b->setActiveLight(true);
        b->installEventFilter(this);
        // Names must be unique: a second button of the same name would replace the first here and
        // drop out of button() and the hover lights.
        byName_[name] = b;
        return b;
    };
    for (int mode = 1; mode <= kStudyModes; ++mode) {
        const auto names = toolButtonNames(mode);
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto* b = make(names[i]);
            screenButtons_.push_back(b);
            (i == 0 ? switches_[mode].normal : switches_[mode].song) = b;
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
        // The interval is in milliseconds.
        bar->setInterval(500);
    }
    speed_->setParams(0, 6, -6);  // thirteen speeds; 0 is the normal one
    noise_->setParams(0, 9, 0);   // ten noise levels
    // Moves the sliders and bottom buttons, so they must all have been created by now.
    applyLayout(false);
    arrangeForLesson(LessonKind::Normal, false);
}

// Lights are inverted: the button under the mouse goes dark and the other enabled ones are lit.
void ToolPanel::hoverButton(SkinButton* under) {
    // A disabled button keeps its light: lit it marks the screen in front.
    for (auto& [name, b] : byName_)
        if (b->isEnabled()) b->setActiveLight(b != under);
}

// Leaving a button, or entering a disabled one, relights all enabled buttons through null.
bool ToolPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        if (auto* b = qobject_cast<SkinButton*>(watched))
            hoverButton(event->type() == QEvent::Enter && b->isEnabled() ? b : nullptr);
    return QWidget::eventFilter(watched, event);
}

// Returns null for an unknown name, and finds screen buttons even while they are hidden.
SkinButton* ToolPanel::button(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

void ToolPanel::setBackground(const QImage& image) {
    background_ = image;
    update();
}

// The bottom buttons form a triangle: two in one row, with upload between them 36 pixels lower.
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

// The panel does not remember bookHasWords, so the caller passes it on each call; for a song it
// has no effect.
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
            // The song button exists only for modes with two names in toolButtonNames, so the list
            // above must stay within those modes.
            SkinButton* b = switches_[mode].song;
            b->move(x, tops[i++]);
            b->show();
        }
        return;
    }
    std::vector<SkinButton*> shown;
    // Takes each mode number from ModePlayback to ModeRecite, so the screens appear in number
    // order.
    for (int mode = ModePlayback; mode <= ModeRecite; ++mode) shown.push_back(switches_[mode].normal);
    if (kind == LessonKind::TestPaper) {
        shown.push_back(switches_[ModeMockTest].normal);
        shown.push_back(switches_[ModeQuestionDrill].normal);
    }
    if (bookHasWords) shown.push_back(switches_[ModeWords].normal);
    // A test paper adds two buttons, and its rows start higher and closer together: 31 pixels
    // apart instead of 36.
    const int tops[4] = {kind == LessonKind::TestPaper ? 57 : 65, kind == LessonKind::TestPaper ? 88 : 101,
                         kind == LessonKind::TestPaper ? 119 : 137, kind == LessonKind::TestPaper ? 150 : 173};
    const int left = (205 - 3 * width - 2 * gap) / 2;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SkinButton* b = shown[i];
        // For example, index 7 is column 1 of row 2: x = 8 + 63 = 71, y = 137, or 119 for a test
        // paper.
        b->move(left + static_cast<int>(i % 3) * (width + gap), tops[std::min<std::size_t>(i / 3, 3)]);
        b->show();
    }
}

// Without a background image the whole panel is filled with one plain colour.
void ToolPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!background_.isNull()) p.drawImage(0, 0, background_);
    else p.fillRect(rect(), QColor(0xF6, 0xF8, 0xFB));
}

}  // namespace zelk
