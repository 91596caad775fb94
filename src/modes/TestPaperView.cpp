/*
 * Draws the test paper and takes the learner's answers through one line edit that is moved from
 * blank to blank. Questions, answers and the current question number live in the shared
 * TestSession; this widget reads them for painting and writes back what is typed or clicked. Each
 * change of question first stores the box under the old number, then loads the new answer, and
 * refresh() measures the blanks, places the box and repaints. Paper coordinates ignore scrolling:
 * painting subtracts scrollOffset() and mouse handling adds it.
 */
#include "modes/TestPaperView.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "common/Gbk.h"
#include "controls/SkinPainter.h"
#include "controls/SkinScrollBar.h"
#include "modes/ModeEngine.h"
#include "modes/TestPaperFlow.h"
#include "textdisplay/TextMetrics.h"

namespace zelk {

namespace {

// The lowest byte is red and the third is blue: 0xFF8000 gives red 0, green 128, blue 255.
QColor colourOf(std::uint32_t ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

QString text(const std::string& gbk) { return QString::fromStdString(gbkToUtf8(gbk)); }

// Characters start..start + length - 1 (1-based bytes) of a GBK line.
std::string pieceOf(const std::string& line, int start, int length) {
    // The test against the size keeps substr from throwing on a start past the end; a length that
    // runs too far is simply cut. For "abcde", start 2 and length 3 give "bcd".
    if (start < 1 || length < 1 || static_cast<std::size_t>(start) > line.size()) return {};
    return line.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length));
}

// Text drawn with its top-left corner at p (as the paper's coordinates mean).
void drawAt(QPainter& p, int x, int y, const QString& s) { p.drawText(QPoint(x, y + p.fontMetrics().ascent()), s); }

constexpr int kBarX = 556, kBarY = 4;

}  // namespace

// Used for measuring, for painting and for the box alike, so the three agree on widths. A height
// of -16 gives 16 and a height of 0 gives 1; only the low three bits of style are kept.
QFont paperFont(int fontHeight, int style, int face) {
    // The faces of picture lessons; a paper has no pane font, so any number
    // outside them is 宋体 (0). A negative height is a character height too.
    const RunFont run{std::max(1, std::abs(fontHeight)), static_cast<std::uint8_t>(style & 7),
                      face >= 1 && face <= 5 ? face : 0};
    QFont f = qfontFor(run);
    f.setKerning(true);  // blanks are measured with this same font, kerned
    return f;
}

// ---- The view ------------------------------------------------------------------------------

TestPaperView::TestPaperView(QWidget* panel, int screen, ModeEngine& engine, int tabCatchers)
    : QWidget(panel), screen_(screen), engine_(engine), session_(TestSession::of(engine)) {
    const QString n = QString::number(screen);
    setObjectName("PbDisplay_" + n);
    setGeometry(6, 4, kPaperWidth, kPaperHeight);
    setMouseTracking(true);
    // The paper must be able to hold the focus, because placeBox hands it over before hiding the
    // box. Click focus also keeps it from being a Tab stop.
    setFocusPolicy(Qt::ClickFocus);

    bar_ = new SkinScrollBar(panel);
    bar_->setObjectName("StiScrollbar_" + n);
    skin::applyScrollSkin(*bar_, skin::ScrollStyle::Vertical, kPaperHeight);
    bar_->move(kBarX, kBarY);
    bar_->setSmallChange(1);
    bar_->setLargeChange(kPaperHeight / 20 + 1);
    bar_->hide();
    // The box is a child widget and does not move with the painted paper, so every scroll has to
    // place it again.
    connect(bar_, &SkinScrollBar::changed, this, [this] { refresh(); });

    box_ = new QLineEdit(this);
    box_->setObjectName("EditFill_" + n);
    box_->setFrame(false);
    box_->setMaxLength(199);
    box_->setTextMargins(0, 0, 0, 0);
    box_->hide();
    // The filter sees Enter before the line edit does and checks typed letters on key release.
    box_->installEventFilter(this);
    for (int k = 0; k < tabCatchers; ++k) {
        auto* c = new QLineEdit(panel);
        c->setObjectName("EditTab_" + n + "_" + QString::number(k + 1));
        c->setGeometry(-100 - 20 * k, -100, 10, 10);  // off the panel: only the Tab key lands here
        c->installEventFilter(this);
        catchers_.push_back(c);
    }
    // The chain runs box, first catcher, second catcher and so on. Tab in the box therefore lands
    // on a catcher, and eventFilter treats that as Enter.
    QWidget* prev = box_;
    for (QLineEdit* c : catchers_) {
        setTabOrder(prev, c);
        prev = c;
    }
}

int TestPaperView::modeState() const { return engine_.host().modeState(); }

// More than a test: it first syncs the session with the host's current lesson, so callers may use
// session_.paper after a true result. A current question beyond the last one counts as no paper;
// 0, no question chosen, is accepted.
bool TestPaperView::paperShown() const {
    const LessonRecord* r = engine_.host().lessonRecord();
    session_.sync(engine_.host().lesson(), r && r->isTestPaper());
    return session_.ready() && !session_.paper.elements.empty() &&
           session_.currentQuestion <= session_.questionCount();
}

void TestPaperView::computeExtent() {
    const LessonRecord* r = engine_.host().lessonRecord();
    if (!session_.sync(engine_.host().lesson(), r && r->isTestPaper())) {
        // With the bar hidden, scrollOffset() is 0 and scrollBySteps does nothing.
        bar_->hide();
        return;
    }
    const int extent = paperExtent(session_.paper, session_.symbolHeights());
    bar_->setParams(0, paperScrollMax(extent), 0);
    bar_->setLargeChange(kPaperHeight / 20 + 1);
    bar_->setSmallChange(1);
    bar_->show();
}

// isHidden() is about the bar's own flag: a bar that was shown on a panel not yet visible still
// counts, so the offset is right before the screen appears.
int TestPaperView::scrollOffset() const { return bar_->isHidden() ? 0 : bar_->position() * kPaperScrollStep; }

// In paper coordinates, not scrolled. A number that is no question gives an empty rectangle, which
// contains no point.
QRect TestPaperView::blankRect(int i) const {
    if (!session_.isQuestion(i)) return {};
    const PaperQuestion& q = session_.paper.questions[static_cast<std::size_t>(i - 1)];
    return QRect(q.x + q.blankX, q.y + q.blankY, q.blankWidth, q.blankHeight);
}

// A blank is as wide as its normalised key in the question's own font. The sizes are written into
// the paper, where blankRect reads them for placing, painting and hit testing, so this has to run
// before placeBox.
void TestPaperView::measureBlanks() {
    for (int i = 1; i <= session_.questionCount(); ++i) {
        PaperQuestion& q = session_.paper.questions[static_cast<std::size_t>(i - 1)];
        const QFontMetrics fm(paperFont(q.fontHeight, q.style, q.face));
        q.blankWidth = static_cast<std::int16_t>(fm.horizontalAdvance(text(NormalizeAnswer(session_.keyLine(i)))));
        q.blankHeight = static_cast<std::int16_t>(fm.height());
    }
}

// Shows the box over the current question's blank, but only in a run and only while the blank is
// wholly in view. In every other case the box is hidden, and its text is left alone.
void TestPaperView::placeBox() {
    const int i = session_.currentQuestion;
    bool show = false;
    if (paperShown() && isPaperState(modeState(), PaperState::Answering) && session_.isQuestion(i)) {
        const PaperQuestion& q = session_.paper.questions[static_cast<std::size_t>(i - 1)];
        const QRect r = blankRect(i).translated(0, -scrollOffset());
        // One pixel over either edge hides the box: a top of -1 fails, as does a bottom at
        // kPaperHeight + 1.
        show = r.top() >= 0 && r.top() + r.height() <= kPaperHeight;
        if (show) {
            box_->setFont(paperFont(q.fontHeight, q.style, q.face));
            // The line edit keeps 2 pixels each side and the cursor: without
            // room for them a one-letter key box scrolls its letter half away.
            constexpr int kEditMargins = 6;
            box_->setGeometry(r.left(), r.top(), std::max(r.width(), 8) + kEditMargins, std::max(r.height(), 8));
        }
    }
    QPalette pal = box_->palette();
    pal.setColor(QPalette::Base, colourOf(session_.paper.blankColour));
    pal.setColor(QPalette::Text, Qt::black);
    box_->setPalette(pal);
    // A focused box that hides would hand the focus down the Tab chain, to a
    // catcher, which would take it for Tab: the paper takes it first.
    if (!show && box_->hasFocus()) setFocus(Qt::OtherFocusReason);
    box_->setVisible(show);
    if (show) box_->setFocus();
}

// The order counts: the box takes its size from the blanks just measured.
void TestPaperView::refresh() {
    if (paperShown()) measureBlanks();
    placeBox();
    update();
}

// Writes the box's text to the session as GBK, shortened by cutAnswer, under whatever question is
// current. Callers must run it before they change the number, or the text lands on the wrong
// question. With no current question it does nothing.
void TestPaperView::storeBox() {
    if (!session_.isQuestion(session_.currentQuestion)) return;
    session_.answer(session_.currentQuestion) = cutAnswer(utf8ToGbkLossy(box_->text().toStdString()));
    session_.keepAnswers();
}

// The counterpart of storeBox: call it after the number has changed. Without a current question
// the box is emptied.
void TestPaperView::showCurrentAnswer() {
    box_->setText(session_.isQuestion(session_.currentQuestion) ? text(session_.answer(session_.currentQuestion))
                                                                : QString());
}

// Empties the widget only. The stored answer would be overwritten by the next storeBox if a
// question were still current, so the flow sets the current question to 0 first.
void TestPaperView::clearBox() { box_->clear(); }

void TestPaperView::scrollToBox() {
    // A visible box is already in sight, and without a bar there is nothing to scroll.
    if (box_->isVisible() || !session_.isQuestion(session_.currentQuestion) || bar_->isHidden()) return;
    // The top is relative to the visible part, so it is negative for a blank above it.
    const int top = blankRect(session_.currentQuestion).top() - scrollOffset();
    bar_->setPosition(scrollToMiddle(bar_->position(), top, 0));
    refresh();
}

void TestPaperView::showSection(int k) {
    const auto& sections = session_.paper.sections;
    // Sections count from 1; a number outside the list leaves the paper as it is.
    if (k < 1 || static_cast<std::size_t>(k) > sections.size()) return;
    const PaperSection& sec = sections[static_cast<std::size_t>(k - 1)];
    int top = sec.y;
    if (sec.questionCount > 0 && session_.isQuestion(sec.firstQuestion)) {
        // The first question may stand higher than the section's own mark: with the section at 400
        // and the question at 380, the paper scrolls for 380.
        top = std::min(top, session_.paper.questions[static_cast<std::size_t>(sec.firstQuestion - 1)].y);
        // Only moves forward. A learner already at or beyond the section's first question keeps
        // their place.
        if (session_.currentQuestion < sec.firstQuestion) selectQuestion(sec.firstQuestion);
    }
    // A little of what stands above the section stays in sight.
    if (!bar_->isHidden()) bar_->setPosition(std::max(0, top - kPaperScrollStep) / kPaperScrollStep);
    refresh();
    if (box_->isVisible()) box_->setFocus();
}

// Enter, Tab and Submit all come through here. The text is stored, the number advances and the new
// answer is loaded; only after refresh() has tried to place the box does scrollToBox know whether
// scrolling is needed.
void TestPaperView::enterPressed() {
    storeBox();
    const int n = session_.questionCount();
    // Wraps after the last question: with 5 questions, 2 goes to 3 and 5 goes to 1. From 0 it goes
    // to 1.
    session_.currentQuestion = n > 0 && session_.currentQuestion < n ? session_.currentQuestion + 1 : 1;
    showCurrentAnswer();
    refresh();
    scrollToBox();
}

// Leaves the repaint to the caller, which must call refresh() to move the box.
void TestPaperView::selectQuestion(int i) {
    storeBox();
    session_.currentQuestion = i;
    showCurrentAnswer();
}

// q and j count from 1 and must be valid, as nothing is checked here; choiceAt and
// chooseForCurrent see to that.
void TestPaperView::choose(int q, int j) {
    selectQuestion(q);
    const char letter = session_.paper.questions[static_cast<std::size_t>(q - 1)].choices[static_cast<std::size_t>(j - 1)].letter();
    session_.answer(q) = std::string(1, letter);
    session_.keepAnswers();
    // The box must show the same letter, because the next storeBox writes its text back over the
    // answer.
    box_->setText(QString(QChar(letter)));
}

// True only when the choice was taken; outside a run, or for a number the question does not offer,
// nothing changes.
bool TestPaperView::chooseForCurrent(int j) {
    const int q = session_.currentQuestion;
    if (!paperShown() || !isPaperState(modeState(), PaperState::Answering) || !session_.isQuestion(q)) return false;
    if (j < 1 || j > session_.paper.questions[static_cast<std::size_t>(q - 1)].choicesShown()) return false;
    choose(q, j);
    refresh();
    return true;
}

// ---- Hit testing ---------------------------------------------------------------------------

int TestPaperView::blankAt(QPoint pt) const {
    // pt is in paper coordinates. The first blank that contains it wins, and 0 means none.
    for (int i = 1; i <= session_.questionCount(); ++i)
        if (blankRect(i).contains(pt)) return i;
    return 0;
}

// A choice can be hit on its mark, on any piece of its text or on its picture. Gives the question
// and the choice, both from 1, or {0, 0}.
std::pair<int, int> TestPaperView::choiceAt(QPoint pt) const {
    const QImage* mark = session_.symbol(3);
    const auto& els = session_.paper.elements;
    for (int i = 1; i <= session_.questionCount(); ++i) {
        const PaperQuestion& q = session_.paper.questions[static_cast<std::size_t>(i - 1)];
        for (int j = 1; j <= q.choicesShown(); ++j) {
            const PaperChoice& c = q.choices[static_cast<std::size_t>(j - 1)];
            if (mark && QRect(q.x + c.dx, q.y + c.dy, mark->width(), mark->height()).contains(pt)) return {i, j};
            // Element numbers count from 1. A choice without a valid element can be hit on its
            // mark only.
            if (c.element < 1 || static_cast<std::size_t>(c.element) > els.size()) continue;
            const PaperElement& e = els[static_cast<std::size_t>(c.element - 1)];
            for (const PaperPiece& pc : e.pieces)
                if (QRect(e.x + pc.dx, e.y + pc.dy, pc.width, pc.height).contains(pt)) return {i, j};
            if (QRect(e.x + e.picX, e.y + e.picY, e.picWidth, e.picHeight).contains(pt)) return {i, j};
        }
    }
    return {0, 0};
}

// Finds the section whose button strip holds the point and which third of it was hit. For a strip
// 90 wide, offsets 0 to 29 give part 0, 30 to 59 part 1 and 60 to 89 part 2. Other screens than 10
// draw no strip and always get {0, -1}.
std::pair<int, int> TestPaperView::sectionAt(QPoint pt) const {
    const QImage* b = session_.symbol(0);
    if (screen_ != 10 || !b || b->width() < 1) return {0, -1};
    for (std::size_t i = 0; i < session_.paper.sections.size(); ++i) {
        const PaperSection& s = session_.paper.sections[i];
        if (QRect(s.x, s.y, b->width(), b->height()).contains(pt))
            return {static_cast<int>(i) + 1, (pt.x() - s.x) * 3 / b->width()};
    }
    return {0, -1};
}

// ---- Painting ------------------------------------------------------------------------------

void TestPaperView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!paperShown()) {
        // Without a paper there is no blank for the box to stand on, so it must not stay over the
        // empty widget.
        box_->hide();
        return;
    }
    // Relies on paperShown() having returned true just above.
    const OpenLesson& lesson = *session_.lesson();
    const TestPaper& paper = session_.paper;
    const int off = scrollOffset();
    const int state = modeState();
    const bool answering = isPaperState(state, PaperState::Answering);
    const bool marked = isPaperState(state, PaperState::Marked);
    const bool keyShown = isPaperState(state, PaperState::ShowingKey);
    const bool open = isPaperState(state, PaperState::Open);
    // A background colour of 0 counts as none set, so nothing is filled.
    if (const LessonRecord* r = engine_.host().lessonRecord(); r && r->backgroundColour != 0)
        p.fillRect(rect(), colourOf(r->backgroundColour));

    auto picture = [&](int number) -> const QImage* {
        if (number < 1 || static_cast<std::size_t>(number) > lesson.pictures.size()) return nullptr;
        const QImage& img = lesson.pictures[static_cast<std::size_t>(number - 1)];
        return img.isNull() ? nullptr : &img;
    };
    auto line = [&](int k) -> const std::string& {
        // Static because the lambda returns a reference, which must outlive the call.
        static const std::string none;
        // Line numbers count from 0 here, unlike the picture numbers above.
        return k >= 0 && static_cast<std::size_t>(k) < lesson.textList.size() ? lesson.textList[static_cast<std::size_t>(k)]
                                                                              : none;
    };

    // Pictures get a pass of their own before the text, so no picture covers the words of another
    // element.
    for (const PaperElement& e : paper.elements) {
        const QImage* img = picture(e.picture);
        if (!img) continue;
        const int top = e.y + e.picY;
        // Draws only what overlaps the visible band. With an offset of 100, a picture from 40 to
        // 100 is skipped, since its end is not beyond 100.
        if (top < kPaperHeight + off && top + img->height() > off) p.drawImage(e.x + e.picX, top - off, *img);
    }
    for (const PaperElement& e : paper.elements) {
        p.setFont(paperFont(e.fontHeight, e.style, e.face));
        p.setPen(colourOf(e.colour));
        for (const PaperPiece& pc : e.pieces)
            drawAt(p, e.x + pc.dx, e.y + pc.dy - off, text(pieceOf(line(e.line), pc.start, pc.length)));
    }
    if (screen_ == 10)
        if (const QImage* b = session_.symbol(0))
            for (const PaperSection& s : paper.sections) p.drawImage(s.x, s.y - off, *b);

    const QColor blank = colourOf(paper.blankColour);
    for (int i = 1; i <= session_.questionCount(); ++i) {
        const PaperQuestion& q = paper.questions[static_cast<std::size_t>(i - 1)];
        p.setFont(paperFont(q.fontHeight, q.style, q.face));
        const std::string key = NormalizeAnswer(session_.keyLine(i));
        const std::string& answer = session_.answer(i);
        // Letter case does not count: "b" earns the tick for the key "B".
        if (marked && gbkEqualsNoCase(key, answer))
            if (const QImage* tick = session_.symbol(1)) p.drawImage(q.x, q.y - off, *tick);
        const QRect box = blankRect(i).translated(0, -off);
        // In the Marked state a question can still lack the marked look; it is then painted like
        // one being answered.
        const bool markedHere = marked && markedLook(i);
        // The key takes the place of the learner's answer, which stays stored and returns with the
        // state.
        if (keyShown) {
            p.fillRect(box, blank);
            p.setPen(Qt::blue);
            drawAt(p, box.left(), box.top(), text(key));
        } else {
            p.fillRect(box, blank);
            // An empty answer matches neither this branch nor the next, so its blank stays bare
            // even after marking.
            if ((answering || (marked && !markedHere)) && !answer.empty()) {
                p.save();
                // The blank is only as wide as the key, so a longer answer is cut off instead of
                // running into the text beside it.
                p.setClipRect(box);
                p.setPen(Qt::black);
                drawAt(p, box.left(), box.top(), text(answer));
                p.restore();
            } else if (markedHere && !answer.empty()) {
                // A wrong answer is drawn in black with the key in red on top, at the same spot:
                // answer "C" and key "B" give a red B over a black C. A right answer, or a
                // question whose choiceCount is -1, shows the key alone in black.
                if (!gbkEqualsNoCase(key, answer) && q.choiceCount != -1) {
                    p.setPen(Qt::black);
                    drawAt(p, box.left(), box.top(), text(answer));
                    p.setPen(Qt::red);
                } else {
                    p.setPen(Qt::black);
                }
                drawAt(p, box.left(), box.top(), text(key));
            }
        }
        // The cast to unsigned char is needed because a GBK lead byte may be negative as char,
        // which toupper must not be given. The space stands for no answer.
        const char chosen = answer.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
        for (int j = 1; j <= q.choicesShown(); ++j) {
            const PaperChoice& c = q.choices[static_cast<std::size_t>(j - 1)];
            // In the Open state every choice gets the plain mark, even if an answer is stored.
            // Elsewhere the learner's own letter gets the other one, also while the key is shown.
            const QImage* mark = session_.symbol(!open && chosen == c.letter() ? 2 : 3);
            if (mark) p.drawImage(q.x + c.dx, q.y + c.dy - off, *mark);
        }
    }
}

// ---- Mouse and keys ------------------------------------------------------------------------

void TestPaperView::mousePressEvent(QMouseEvent* e) {
    // Any press on the paper, with any button and in any state.
    engine_.host().closeFloatingPanels();
    if (!paperShown()) return;
    // The offset turns the widget position into paper coordinates, which the hit tests expect.
    const QPoint pt = e->position().toPoint() + QPoint(0, scrollOffset());
    // Tested before the state, so the section strips also work outside a run. Without a handler
    // the press goes on to the blanks and choices.
    if (auto [section, part] = sectionAt(pt); section > 0 && sectionPressed) {
        sectionPressed(section, part);
        return;
    }
    if (!isPaperState(modeState(), PaperState::Answering)) return;
    // Blanks come before choices where the two overlap.
    if (const int i = blankAt(pt)) {
        selectQuestion(i);
    } else if (auto [q, j] = choiceAt(pt); q > 0) {
        choose(q, j);
    } else {
        return;
    }
    refresh();
    box_->setFocus();
}

void TestPaperView::mouseMoveEvent(QMouseEvent* e) {
    if (!paperShown()) return;
    const QPoint pt = e->position().toPoint() + QPoint(0, scrollOffset());
    // In the order of the parts sectionAt returns, left to right.
    static const char* hints[] = {"播放", "提交", "原文"};
    if (auto [section, part] = sectionAt(pt); section > 0) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QString::fromUtf8(hints[std::clamp(part, 0, 2)]));
        return;
    }
    // Removes the hint left over from a section strip.
    setToolTip(QString());
    if (isPaperState(modeState(), PaperState::Answering) && blankAt(pt)) setCursor(Qt::IBeamCursor);
    else if (choiceAt(pt).first) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
}

void TestPaperView::wheelEvent(QWheelEvent* e) {
    // Only the direction counts, not the size of the turn: up is 3 steps back, down 3 steps on,
    // and a purely sideways turn gives 0.
    scrollBySteps(e->angleDelta().y() > 0 ? -3 : e->angleDelta().y() < 0 ? 3 : 0);
}

bool TestPaperView::scrollBySteps(int steps) {
    if (bar_->isHidden() || steps == 0) return false;
    const std::int32_t before = bar_->position();
    bar_->setPosition(std::clamp(before + steps, bar_->min(), bar_->max()));
    refresh();
    // False at either end of the paper, where the clamp leaves the position as it was.
    return bar_->position() != before;
}

// Handles Enter and typed letters in the box, and the focus that Tab brings to a catcher.
bool TestPaperView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == box_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            enterPressed();
            return true;  // the Enter character never reaches the text
        }
    }
    if (watched == box_ && e->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(e);
        const int i = session_.currentQuestion;
        // Only keys that type something: Enter, Tab or Shift released after
        // moving on must not empty the next question's box.
        const QString typed = k->text();
        // Only questions with more than one choice shown are reduced to a letter; free text in
        // other blanks is stored when the learner leaves the question.
        if (session_.isQuestion(i) && !typed.isEmpty() && typed.at(0).isPrint() &&
            session_.paper.questions[static_cast<std::size_t>(i - 1)].choicesShown() > 1) {
            const char letter =
                choiceLetterOf(session_.paper.questions[static_cast<std::size_t>(i - 1)], typed.toStdString());
            // A key that names no choice empties the box, and the storeBox that follows empties
            // the stored answer with it.
            box_->setText(letter ? QString(QChar(letter)) : QString());
            storeBox();
            update();
        }
    }
    // Only focus that came by Tab or Shift+Tab counts, and only while the box is visible; focus
    // gained any other way must not advance the question.
    if (e->type() == QEvent::FocusIn && (static_cast<QFocusEvent*>(e)->reason() == Qt::TabFocusReason ||
                                         static_cast<QFocusEvent*>(e)->reason() == Qt::BacktabFocusReason) &&
        box_->isVisible())
        for (QLineEdit* c : catchers_)
            if (watched == c) {
                enterPressed();
                // Brings the focus back from the catcher, so the next key goes into the box again.
                box_->setFocus();
                break;
            }
    // Everything not consumed above goes on to its widget, including the key release just handled.
    return QWidget::eventFilter(watched, e);
}

}  // namespace zelk
