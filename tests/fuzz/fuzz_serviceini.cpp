// The text files of the online layer the client reads at start and when the
// noise screen opens: lib/service.ini (service hosts) and the installed noise
// list Noise/NoiseList.zelk with the service's list of offered noises. Hosts
// taken up are service addresses; noise file names never leave Noise/.
#include <cstdlib>

#include "FuzzScratch.h"
#include "FuzzSupport.h"
#include "common/AppDir.h"
#include "common/Files.h"
#include "library/ServiceDefaults.h"
#include "online/NoiseLibrary.h"
#include "online/ServiceAddresses.h"

using namespace zelk;

std::vector<Bytes> zelkFuzzSeeds() {
    auto b = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    return {b("[service]\r\nUserService=127.0.0.1:8480\r\nFileServer1=files.example.test\r\nHomePage=https://www.example.test\r\n"),
            b("[Default]Noise.zelk\r\n[Rain]rain.zelk\r\n[Cafe]http://n.example.test/noise/cafe.zelk\r\n"),
            b("[service]\nUserService=bad host name\nFileServer2=host:99999\n")};
}

void zelkFuzzOne(const Bytes& input) {
    const auto ini = fuzzScratch() / "service.ini";
    writeFile(ini, input);
    loadServiceIni(ini);
    const ServiceHosts& hosts = serviceHosts();
    if (!hosts.userService.empty() && !isServiceAddress(hosts.userService) &&
        hosts.userService != ServiceHosts{}.userService)
        std::abort();
    setServiceHosts(ServiceHosts{});

    const auto list = fuzzScratch() / "NoiseList.zelk";
    writeFile(list, input);
    auto installed = loadInstalledNoises(list);
    dropUnlabelled(installed);
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    for (const auto& offered : offeredNoises(text, installed)) {
        installedEntryFor(offered);
        if (auto name = noiseFileNameOf(offered); name && !isPlainFileName(*name)) std::abort();
    }
}
