#pragma once
// The web pages of the service, for the learner's browser (UTF-8 HTML).
// Every text that comes from a member or the content goes through htmlEscape.
#include <functional>
#include <string>
#include <vector>

#include "ServiceDatabase.h"

namespace zelk::service {

std::string htmlEscape(const std::string& text);

std::string homePage();
std::string helpPage();
// Every form carries csrf, the token of the browser's zelk_csrf cookie.
std::string registerPage(const std::string& message, const std::string& name, const std::string& csrf);
std::string registeredPage(const std::string& name);
// A sign-in form that posts back to the page named by next (one of ours).
std::string signInPage(const std::string& message, const std::string& next, const std::string& csrf);
// clientLink: the zelk:// address of the "open in the client" link (with its
// one-time token); empty leaves the link out.
std::string accountPage(const std::string& name, std::int64_t id, std::size_t recordings, const std::string& csrf,
                        const std::string& clientLink);
std::string passwordPage(const std::string& message, const std::string& csrf);
std::string passwordChangedPage();
// One page of a member's recordings; titleOf gives a lesson's title (UTF-8,
// empty when unknown: the lesson number stands in).
inline constexpr std::int64_t kRecordingsPerPage = 50;
std::string uploadsPage(const std::string& name, const std::vector<RecordingRow>& rows, std::int64_t page,
                        std::int64_t pages, const std::function<std::string(std::int32_t)>& titleOf);
std::string newerClientPage(std::int32_t listId, bool otherEdition);
std::string webBookPage(const std::string& bookNameUtf8, bool signedIn);
std::string wordExercisePage();
std::string notFoundPage();

// The caption of an upload kind (2, 3, 4) as the client's upload panel names it.
std::string uploadKindCaption(int kind);

}  // namespace zelk::service
