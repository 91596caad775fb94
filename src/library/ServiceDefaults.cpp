/*
 * Builds the service addresses from one process-wide table of hosts. Each URL is put together when
 * asked for, so a call to setServiceHosts affects later calls, while strings already handed out
 * keep the old host. A caller that wants configured hosts must therefore set them before it
 * fetches the lists.
 */
#include "library/ServiceDefaults.h"

#include "common/Gbk.h"

namespace zelk {
namespace {

ServiceHosts& hostTable() {
    static ServiceHosts hosts;
    return hosts;
}

// A host set up as "https://name[:port]" keeps its scheme.
std::string http(const std::string& host, const char* path) {
    bool secure = host.size() >= 8 && (host.compare(0, 8, "https://") == 0 || host.compare(0, 8, "HTTPS://") == 0);
    return (secure ? host : "http://" + host) + path;
}

// n counts from 1; a number outside 1 to 3 falls back to the first server.
const std::string& fileServer(int n) {
    const auto& servers = serviceHosts().fileServers;
    return servers[static_cast<std::size_t>(n >= 1 && n <= 3 ? n - 1 : 0)];
}

}  // namespace

const ServiceHosts& serviceHosts() { return hostTable(); }

void setServiceHosts(const ServiceHosts& hosts) { hostTable() = hosts; }

// The order matters, because lines are picked by their 1-based number: the recordings page has to
// stay third and the word exercise fourth.
std::vector<std::string> builtInServiceUrls() {
    const ServiceHosts& h = serviceHosts();
    return {http(h.fileServers[0], "/zelk_ForProduct/zelk_Check_Upload.asp"), http(h.userService, "/"),
            http(h.userService, "/zelk_ForProduct/View_UserUpload.asp"),
            http(h.userService, "/zelk_ForProduct/Word_exercise.asp"), http(h.userService, "/")};
}

std::vector<std::string> clientServiceUrls() {
    const ServiceHosts& h = serviceHosts();
    return {http(h.fileServers[0], "/zelk_Check_Upload.php"), http(h.userService, "/"),
            http(h.userService, "/zelk_ForProduct/View_UserUpload.asp"),
            http(h.fileServers[0], "/zelk_ForProduct/Word_exercise.asp"), http(h.userService, "/")};
}

std::string builtInFileServerBase(int n) { return http(fileServer(n), "/zelk_ForProduct/zelkMediaFile/"); }

std::string builtInFileServerLine(int n) {
    // The labels are shown to the learner and compared with the book lists' GBK lines.
    static const std::array<std::string, 3> labels{utf8ToGbkLossy("[zelk北京联通]"), utf8ToGbkLossy("[zelk北京网通]"),
                                                   utf8ToGbkLossy("[zelk湖南电信]")};
    // The label falls back to the first one under the same rule as fileServer, so label and
    // address stay paired.
    return labels[static_cast<std::size_t>(n >= 1 && n <= 3 ? n - 1 : 0)] + builtInFileServerBase(n);
}

}  // namespace zelk
