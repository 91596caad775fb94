// The cache files of the transfers (temp/cache-*.bin), served when the
// service cannot be reached: a file serves a body only to the URL on its
// first line, and what was stored comes back as it was.
//
// Input: byte 0 chooses the URL asking, the rest is the cache file.
#include <cstdlib>

#include "FuzzSupport.h"
#include "online/TransferCache.h"

using namespace zelk;

namespace {

const std::string kUrls[] = {
    "http://127.0.0.1:8480/zelk_ForProduct/GetProductType.asp?TypeID=-1",
    "http://127.0.0.1:8480/zelk_ForProduct/NoiseList.asp",
    "http://127.0.0.1:8480/banner.txt",
    "",
};

Bytes input(std::uint8_t which, const Bytes& file) {
    Bytes b{which};
    b.insert(b.end(), file.begin(), file.end());
    return b;
}

}  // namespace

std::vector<Bytes> zelkFuzzSeeds() {
    return {input(0, cacheFileImage(kUrls[0], "<TypeName>Books\r\n<TypeID>1\r\n")),
            input(1, cacheFileImage(kUrls[1], "[Rain]http://127.0.0.1:8480/noise/rain.zelk\r\n")),
            input(2, cacheFileImage(kUrls[0], "another URL's reply")), input(3, cacheFileImage("", ""))};
}

void zelkFuzzOne(const Bytes& in) {
    if (in.empty()) return;
    const std::string& url = kUrls[in[0] % std::size(kUrls)];
    const std::span<const std::uint8_t> file(in.data() + 1, in.size() - 1);
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    if (auto body = cachedBody(url, file)) {
        // Only the URL's own file serves, and then all of it after the first line.
        if (text.substr(0, url.size() + 1) != url + "\n" || *body != text.substr(url.size() + 1)) std::abort();
    } else if (text.size() > url.size() && text.substr(0, url.size() + 1) == url + "\n") {
        std::abort();  // the URL's own file, refused
    }
    // Any body stored is served back unchanged.
    const Bytes image = cacheFileImage(url, text);
    auto back = cachedBody(url, image);
    if (!back || *back != text) std::abort();
}
