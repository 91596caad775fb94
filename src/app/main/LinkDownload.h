#pragma once
// The fetch of a book list named by a link: a transfer thread's GET into
// the target file (the online client installs the same for the window).
#include <filesystem>
#include <functional>
#include <string>

class QObject;

namespace zelk {

void downloadLinkToFile(QObject* owner, const std::string& url, const std::filesystem::path& target,
                        std::function<void(bool ok)> done);

}  // namespace zelk
