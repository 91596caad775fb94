// zelk: the client. Program start: the parts are assembled (or a running
// instance takes the argument over), the window shows full screen and the
// message loop runs until the main window closes.
#include <QApplication>

#include "ClientAssembly.h"

using namespace zelk;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ClientEnvironment env;
    env.exeDir = QCoreApplication::applicationDirPath().toStdString();
    ClientAssembly client(ClientOptions::parse(app.arguments()), env);
    switch (client.start()) {
    case ClientAssembly::Outcome::HandedOver: return 0;
    case ClientAssembly::Outcome::Failed: return 1;
    case ClientAssembly::Outcome::Running: break;
    }
    client.show();
    return app.exec();
}
