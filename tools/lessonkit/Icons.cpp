/*
 * Draws the logo once for each theme size as PNG and writes it once more as SVG, making the
 * folders on the way. The first file that cannot be saved ends the run, and the files written
 * before it stay in place.
 */
#include "Icons.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <stdexcept>

#include "controls/SkinPainter.h"

namespace zelk::kit {

namespace fs = std::filesystem;

const std::vector<int>& iconSizes() {
    static const std::vector<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

void writeIcons(const fs::path& outDir, const std::string& name) {
    auto folder = [&](const std::string& size) {
        const fs::path dir = outDir / "hicolor" / size / "apps";
        fs::create_directories(dir);
        return dir;
    };
    for (int size : iconSizes()) {
        const std::string n = std::to_string(size);
        const fs::path file = folder(n + "x" + n) / (name + ".png");
        if (!skin::paintLogo(size).save(QString::fromStdString(file.string()), "PNG"))
            throw std::runtime_error("cannot write " + file.string());
    }
    const fs::path svg = folder("scalable") / (name + ".svg");
    QFile f(QString::fromStdString(svg.string()));
    const QByteArray text = skin::logoSvg();
    // A short write counts as a failure too: the bytes written must equal the length of the text.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        throw std::runtime_error("cannot write " + svg.string());
}

}  // namespace zelk::kit
