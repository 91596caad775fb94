// zelk: the client. Program start: the parts are assembled (or a running
// instance takes the argument over), the window shows full screen and the
// message loop runs until the main window closes.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "ClientAssembly.h"
#include "common/Version.h"

using namespace zelk;

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zelk %s\n", kZelkVersion);
        return 0;
    }
    applyInterfaceScale(argc, argv);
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
