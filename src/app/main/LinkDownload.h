#pragma once
// The fetch of a book list named by a link, until the online layer's
// transfer threads take it over: an HTTP GET into the target file.
#include <filesystem>
#include <functional>
#include <string>

class QObject;

namespace zelk {

// Plain http:// only (the links are rewritten to it); anything else fails.
void downloadLinkToFile(QObject* owner, const std::string& url, const std::filesystem::path& target,
                        std::function<void(bool ok)> done);

}  // namespace zelk
