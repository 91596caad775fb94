/*
 * Builds a black frameless window with one button, whose click runs AddLessonFile: ask chooseFile
 * for a path, hand it with the library to addLessonFile, show the outcome's message. The
 * constructor fills both hooks with Qt dialogs, and a caller may replace them afterwards. The
 * library is held by reference and must outlive the window.
 */
#include "import/window/ReviewListWindow.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPalette>

#include "controls/SkinButton.h"

namespace zelk {

ReviewListWindow::ReviewListWindow(LessonLibrary& library, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), library_(library) {
    setObjectName(QStringLiteral("SelectReviewBok"));
    setWindowTitle(QStringLiteral("复习会话列表"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    add_ = new SkinButton(this);
    add_->setObjectName(QStringLiteral("StiAdd"));
    add_->setCaption(QStringLiteral("StiAdd"));  // no pictures: it shows its caption
    add_->setGeometry(174, 450, 82, 30);
    connect(add_, &SkinButton::clicked, this, [this] { AddLessonFile(); });
    chooseFile = [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("听说声音文件 (*.wav)"));
        return f.isEmpty() ? std::filesystem::path() : std::filesystem::path(f.toStdString());
    };
    showMessage = [this](const std::string& text) {
        QMessageBox::information(this, windowTitle(), QString::fromStdString(text));
    };
}

AddLessonOutcome ReviewListWindow::AddLessonFile() {
    // Reset on each run, since an empty outcome alone does not tell a cancelled dialog from a file
    // that added nothing.
    cancelled_ = false;
    // An unset chooseFile counts as a cancelled dialog.
    const std::filesystem::path chosen = chooseFile ? chooseFile() : std::filesystem::path();
    if (chosen.empty()) {
        cancelled_ = true;
        return {};
    }
    AddLessonOutcome outcome = addLessonFile(library_, chosen);
    if (!outcome.message.empty() && showMessage) showMessage(outcome.message);
    return outcome;
}

}  // namespace zelk
