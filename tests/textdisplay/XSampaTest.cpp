// X-SAMPA transcriptions of the dictionary drawn as IPA.
#include <gtest/gtest.h>

#include "textdisplay/XSampa.h"

namespace zelk::test {
namespace {

TEST(XSampaTest, EnglishTranscriptionsAsIpa) {
    const std::pair<const char*, const char*> cases[] = {
        {"/h@\"l@U/", "/həˈləʊ/"},
        {"/r\\Vn/", "/ɹʌn/"},
        {"/\"mO:nIN/", "/ˈmɔːnɪŋ/"},
        {"/T{Nk/", "/θæŋk/"},
        {"/DeI/", "/ðeɪ/"},
        {"/\"m{SIn/", "/ˈmæʃɪn/"},
        {"/dZVdZ/", "/dʒʌdʒ/"},
        {"/\"pleZ@`/", "/ˈpleʒɚ/"},
        {"/%Ekspl@\"neIS@n/", "/ˌɛkspləˈneɪʃən/"},
        {"/bQt@l=/", "/bɒtəl̩/"},
        {"/3:/", "/ɜː/"},
        {"/aI/ /OI/", "/aɪ/ /ɔɪ/"},
        {"/t_h/", "/tʰ/"},
        {"/r/", "/r/"},  // plain r stays r
        {"", ""},
    };
    for (const auto& [x, ipa] : cases) EXPECT_EQ(xsampaToIpa(x).toStdString(), ipa) << x;
}

TEST(XSampaTest, TheTrainersLineFramesTheTranscriptionOnce) {
    EXPECT_EQ(framedTranscription("/\"trIp/"), QStringLiteral(" / ˈtrɪp / "));
    EXPECT_EQ(framedTranscription("\"trIp"), QStringLiteral(" / ˈtrɪp / "));  // stored without slashes
    // Nothing between the slashes gives an empty string, not a frame around nothing. QString's ==
    // treats null and empty as equal, so either result passes.
    EXPECT_EQ(framedTranscription(""), QString());
    EXPECT_EQ(framedTranscription("//"), QString());
}

// Outer spaces are allowed, but the slashes must enclose the whole line and hold something between
// them. A lone "/" cannot serve as both ends, and the bytes C4 E3, outside ASCII, rule a line out
// even between slashes.
TEST(XSampaTest, PhoneticLines) {
    const std::pair<const char*, bool> cases[] = {
        {"/h@\"l@U/", true}, {" /r\\Vn/ ", true}, {"//", false}, {"/", false},
        {"n. /x/ noun", false}, {"/\xc4\xe3/", false}, {"adj. good", false},
    };
    for (const auto& [line, phonetic] : cases) EXPECT_EQ(isPhoneticLine(line), phonetic) << line;
}

}  // namespace
}  // namespace zelk::test
