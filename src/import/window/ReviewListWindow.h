#pragma once
// TSelectReviewBok, the review list window "复习会话列表": made at start-up,
// never shown. Its add button StiAdd runs AddLessonFile: the learner picks a
// lesson data file and its lessons join the lesson table for this run.
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>

#include "import/AddLessonFile.h"
#include "library/LibraryTypes.h"

namespace zelk {

class SkinButton;

class ReviewListWindow : public QWidget {
    Q_OBJECT
public:
    explicit ReviewListWindow(LessonLibrary& library, QWidget* parent = nullptr);

    // The picker of OpenDialog1 ("听说声音文件|*.wav"); empty = cancelled.
    // Tests replace it.
    std::function<std::filesystem::path()> chooseFile;
    // The message box; tests replace it.
    std::function<void(const std::string& utf8)> showMessage;

    // StiAdd's click: AddLessonFile. Returns the outcome (Added with 0
    // lessons also when the dialog was cancelled; see cancelled()).
    AddLessonOutcome AddLessonFile();
    bool lastCancelled() const { return cancelled_; }
    SkinButton* addButton() const { return add_; }

private:
    LessonLibrary& library_;
    SkinButton* add_;
    bool cancelled_ = false;
};

}  // namespace zelk
