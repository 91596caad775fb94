#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtGlobal>

#include "authoring/Speech.h"

using namespace zelk::authoring;

namespace {

// HOME pointed at an empty folder for the fixture's lifetime: a home where the
// sound server's client has never made its runtime link, as in the private
// home the test script gives every run.
class FreshHome {
public:
    FreshHome() : had_(qEnvironmentVariableIsSet("HOME")), saved_(qgetenv("HOME")) {
        if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary home folder");
        qputenv("HOME", dir_.path().toUtf8());
    }
    ~FreshHome() {
        if (had_) qputenv("HOME", saved_);
        else qunsetenv("HOME");
    }
    FreshHome(const FreshHome&) = delete;
    FreshHome& operator=(const FreshHome&) = delete;

private:
    QTemporaryDir dir_;
    bool had_;
    QByteArray saved_;
};

}  // namespace

// The breathy voices mix in noise from espeak-ng's random sequence; whatever
// else in the synthesizer's process draws from that sequence (the sound
// server probe did, once per new home folder and more so with every
// /tmp/pulse-* folder on the machine) shifted the noise, so concurrent
// content builds gave other lesson audio.
TEST(Speech, BreathyVoiceGivesTheSameSamplesWhateverTheHomeFolder) {
    const Voice breathy{"en-us+f3", 150, 50};
    const std::string text = "The Part-Time Job";
    const Pcm reference = speak(text, breathy);
    ASSERT_GT(reference.size(), 10000u);
    for (int k = 0; k < 3; ++k) {
        FreshHome home;
        EXPECT_TRUE(speak(text, breathy) == reference) << "fresh home folder " << k;
    }
}
