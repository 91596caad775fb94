#pragma once
// The client's built-in service addresses. The host names are installation
// settings: these defaults apply until the online layer reads lib/service.ini
// and installs its own hosts with setServiceHosts. Every built-in URL of the
// book list files is made here from the hosts, so a changed host reaches all.
// Texts are GBK, as the book list files carry them.
#include <array>
#include <string>
#include <vector>

namespace zelk {

struct ServiceHosts {
    std::string userService = "user.zelk.example";  // sign-in, catalogue, account pages
    std::array<std::string, 3> fileServers{"file1.zelk.example", "file2.zelk.example", "file3.zelk.example"};
};

const ServiceHosts& serviceHosts();
void setServiceHosts(const ServiceHosts& hosts);

// The five ServiceUrlList lines assumed for a book list without that section.
std::vector<std::string> builtInServiceUrls();

// The five ServiceUrlList lines the client writes into a book list it saves.
std::vector<std::string> clientServiceUrls();

// The FileServerList entry "[label]http://host/zelk_ForProduct/zelkMediaFile/"
// of built-in file server n (1..3).
std::string builtInFileServerLine(int n);

// The base URL of built-in file server n (1..3), without the label.
std::string builtInFileServerBase(int n);

// ServiceUrlList line numbers (1-based) the client opens.
inline constexpr int kUploadUrlLine = 1;
inline constexpr int kUploadedRecordingsUrlLine = 3;
inline constexpr int kWordExerciseUrlLine = 4;

}  // namespace zelk
