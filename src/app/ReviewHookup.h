#pragma once
// Today's reviews in the client: the start screen's "今日复习 N" runs a
// session through the due items, one after another, each on its own screen:
// a sentence on the follow-reading screen (one take, graded from its score),
// a word on the vocabulary trainer (graded from the answer and its time).
// The order and the summary are ReviewSession's; this class only opens the
// lessons and screens, starts each item and sees when it is over. The
// learner is never asked to grade himself. At the end the book list comes
// back and a box tells what was done and when the next review is.
// "学习统计" opens the statistics window from the same screen.
#include <QObject>
#include <QString>

class QLabel;

#include <functional>
#include <memory>
#include <optional>

#include "modes/ModeRules.h"
#include "review/ReviewSession.h"

namespace zelk {

class ClientModel;
class MainWindow;

class WindowMessageEvent;

class ReviewHookup : public QObject {
    Q_OBJECT
public:
    ReviewHookup(MainWindow& window, ClientModel& model);
    ~ReviewHookup() override;

    // The start screen's button shows the number due now.
    void refreshCount();
    // "今日复习": runs the session (a box says so when nothing is due).
    void startSession();
    // "学习统计": the statistics window, modal.
    void openStatistics();
    bool running() const { return session_.has_value(); }
    const ReviewSession* session() const { return session_ ? &*session_ : nullptr; }

    // The summary box (tests and screenshots read it; a message box by default).
    std::function<void(const QString& title, const QString& text)> showSummary;
    // The text of the last summary shown.
    const QString& lastSummary() const { return lastSummary_; }
    // "今日复习 2 / 5" over the tool panel while a session runs.
    QLabel* progressLabel() const { return progress_; }

signals:
    void itemStarted(int position, int count);
    void sessionFinished();

private:
    enum class Waiting { Nothing, Take, TakePlayback, Comparison, Word };
    void runCurrent();
    bool openLessonOf(std::int32_t lessonId);
    bool startSentence(std::uint16_t sentence);
    bool startWord(std::uint16_t book, const std::string& word);
    void itemOver(bool done);
    void finish();
    void onMessage(const WindowMessageEvent& message);
    void showProgress();
    int libraryIndexOf(std::int32_t lessonId) const;

    MainWindow& window_;
    ClientModel& model_;
    std::optional<ReviewSession> session_;
    Waiting waiting_ = Waiting::Nothing;
    int sentence_ = 0;
    bool answered_ = false;
    ModeOptions options_;  // the learner's, given back at the end
    QString lastSummary_;
    QLabel* progress_ = nullptr;
};

}  // namespace zelk
