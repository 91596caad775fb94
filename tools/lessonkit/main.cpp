// lessonkit: builds the bundled content (see content/README.md).
//   lessonkit build --content DIR --app DIR --service DIR [--cmu FILE]
//                   [--service-url URL] [--unpacked-default] [--jobs N]
//   lessonkit icons --out DIR --name NAME     (the application icons)
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "Build.h"
#include "Icons.h"

// Exit codes: 0 when the work is done, 1 when icons or build throw, 2 for a wrong command line.
int main(int argc, char** argv) {
    // Pictures are drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen in this constructor, so the variable must be set first. It
    // also takes argc by reference and removes Qt's own options, so the checks below see what is
    // left.
    QGuiApplication app(argc, argv);
    // The icons form is matched by position: exactly two options, --out before --name. Another
    // order falls through to the usage text.
    if (argc == 6 && std::strcmp(argv[1], "icons") == 0 && std::strcmp(argv[2], "--out") == 0 &&
        std::strcmp(argv[4], "--name") == 0) {
        try {
            zelk::kit::writeIcons(argv[3], argv[5]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "lessonkit: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (argc < 2 || std::strcmp(argv[1], "build") != 0) {
        std::fprintf(stderr,
                     "usage: lessonkit build --content DIR --app DIR --service DIR [--cmu FILE]\n"
                     "                      [--service-url URL] [--unpacked-default] [--jobs N]\n"
                     "       lessonkit icons --out DIR --name NAME\n");
        return 2;
    }
    zelk::kit::BuildOptions o;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // Steps i onto the value, so the loop's own ++i then moves past it: for "--jobs 4" it
        // returns "4" and the next round starts after it. An option standing last ends the program
        // with code 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--content") o.contentDir = value();
        else if (a == "--app") o.appDir = value();
        else if (a == "--service") o.serviceDir = value();
        else if (a == "--cmu") o.cmuDictionary = value();
        else if (a == "--service-url") o.serviceUrl = value();
        else if (a == "--unpacked-default") o.unpackedDefault = true;
        else if (a == "--jobs") o.jobs = std::stoi(value());
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    // Checked after the loop, so the options may come in any order; an empty value counts as
    // missing.
    if (o.contentDir.empty() || o.appDir.empty() || o.serviceDir.empty()) {
        std::fprintf(stderr, "--content, --app and --service are required\n");
        return 2;
    }
    auto t0 = std::chrono::steady_clock::now();
    try {
        zelk::kit::BuildReport r = zelk::kit::buildAll(o);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The sizes are whole kilobytes rounded down: 2047 bytes print as 1 KB.
        std::printf("lessonkit: %d lessons (%llu s of audio), %d books, %d words, %d noises; "
                    "service %llu KB, app %llu KB; %.1f s\n",
                    r.lessons, static_cast<unsigned long long>(r.audioSeconds), r.books, r.words, r.noises,
                    static_cast<unsigned long long>(r.serviceBytes / 1024),
                    static_cast<unsigned long long>(r.appBytes / 1024), s);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lessonkit: %s\n", e.what());
        return 1;
    }
    return 0;
}
