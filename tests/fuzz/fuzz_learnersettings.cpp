// The learner settings reader on arbitrary bytes: it must refuse a short
// fixed part, clamp every length byte, and what it reads must survive the
// writer unchanged (except the member code, which the writer never writes).
#include <cstdlib>

#include "FuzzSupport.h"
#include "library/LearnerSettings.h"

using namespace zelk;

std::vector<Bytes> zelkFuzzSeeds() {
    LearnerSettings defaults;
    LearnerSettings full;
    full.unusedPath = "C:\\zelk\\";
    full.voiceThreshold = 800;
    full.hintsShown = false;
    full.savedSignIn = {"member", kSignedInMark, 42, ""};
    full.mediaServer = "http://media.example/";
    full.dataFiles = {"lib\\Default.zelk", "Download\\BA0001a.zelk", "", "/abs/x.zelk"};
    return {serializeLearnerSettings(defaults), serializeLearnerSettings(full)};
}

void zelkFuzzOne(const Bytes& input) {
    auto s = parseLearnerSettings(input);
    if (!s) {
        if (input.size() >= kLearnerSettingsFixedSize) std::abort();
        return;
    }
    if (s->unusedPath.size() > 200 || s->savedSignIn.memberName.size() > 25 ||
        s->savedSignIn.signedInMark.size() > 39 || s->savedSignIn.memberCode.size() > 29 || s->mediaServer.size() > 199)
        std::abort();
    Bytes written = serializeLearnerSettings(*s);
    auto again = parseLearnerSettings(written);
    if (!again || !again->savedSignIn.memberCode.empty()) std::abort();
    again->savedSignIn.memberCode = s->savedSignIn.memberCode;
    if (again->unusedPath != s->unusedPath || again->voiceThreshold != s->voiceThreshold ||
        again->silenceTenths != s->silenceTenths || again->modeDisplayFlags != s->modeDisplayFlags ||
        again->hintsShown != s->hintsShown || again->textLeadVoice != s->textLeadVoice ||
        again->unusedValues != s->unusedValues || !(again->savedSignIn == s->savedSignIn) ||
        again->mediaServer != s->mediaServer || again->dataFiles != s->dataFiles)
        std::abort();
}
