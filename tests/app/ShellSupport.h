#pragma once
// One client on a fresh data folder, offscreen, with the null voice port and
// message boxes that only record what they would have said.
#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <vector>

#include "AppFixtures.h"
#include "app/ClientModel.h"
#include "app/MainWindow.h"
#include "app/VoicePort.h"

namespace zelk::apptest {

struct Shell {
    explicit Shell(QSize screen = QSize(800, 600), bool show = true) : model(folder.appDir(), nullptr) {
        app();
        setUpOk = model.setUp();
        window = std::make_unique<MainWindow>(model, voice);
        window->screenSizeOverride = screen;
        window->showMessage = [this](const QString& t) { messages.push_back(t); };
        window->askQuestion = [this](const QString& title, const QString& t) {
            questions.push_back(title + "|" + t);
            return answer;
        };
        window->askYesNo = window->askQuestion;
        if (show) {
            window->show();
            window->endIntro();
        }
    }
    ~Shell() {
        if (window) window->close();
    }

    FixtureFolder folder;
    ClientModel model;
    NullVoicePort voice;
    std::unique_ptr<MainWindow> window;
    bool setUpOk = false;
    std::vector<QString> messages, questions;
    bool answer = true;
};

// Runs the event loop until cond holds or ms pass.
template <typename F>
bool waitFor(F cond, int ms = 2000) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return cond();
}

}  // namespace zelk::apptest
