// The resource pack on arbitrary bytes: every pair either lies inside the
// pack or gives nothing, and pictures decode or fail without harm.
#include <QImage>
#include <cstdlib>

#include "FuzzSupport.h"
#include "library/Jpeg.h"
#include "library/ResourcePack.h"

using namespace zelk;

std::vector<Bytes> zelkFuzzSeeds() {
    QImage image(16, 9, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    std::vector<Bytes> items(11);
    items[PackStartBackground] = encodeJpeg(image).value_or(Bytes{});
    items[PackIntroPicture] = items[PackStartBackground];
    items[PackNoise] = Bytes(64, 0x22);
    items[PackIntroSound] = Bytes{0xff, 0xfb, 0x90, 0x00};
    return {ResourcePack::write(items), ResourcePack::write({})};
}

void zelkFuzzOne(const Bytes& input) {
    ResourcePack pack = ResourcePack::fromBytes(input);
    for (int pair = 0; pair < kResourcePackPairs; ++pair) {
        ResourceRange r = pack.range(pair);
        auto data = pack.read(pair);
        if (data && (data->size() != r.size || static_cast<std::uint64_t>(r.offset) + r.size > input.size()))
            std::abort();
    }
    for (int pair : {0, 1, 2, 3, 4, 5, 6, 7, 9}) {
        QImage image;
        pack.loadPicture(pair, image);
    }
}
