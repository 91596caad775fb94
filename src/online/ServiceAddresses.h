#pragma once
// The service's addresses and the request URLs the client builds, with their
// query keys in the designed order. Values taken from outside (names, file
// names, IDs read from replies) are percent-escaped; the characters the
// service allows in names and passwords pass unchanged.
//
// Two extensions beyond plain "host" addresses, needed for self-hosted and
// secure services: a host may carry a port ("host:8480"), and may begin with
// "https://" (then the request goes over TLS).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/AppDir.h"
#include "common/DateTime.h"
#include "library/ServiceDefaults.h"

namespace zelk {

namespace fs = std::filesystem;

// [label]value entries.
std::string LabelOf(std::string_view entry);
std::string ValueOf(std::string_view entry);
std::string LastPathSegment(std::string_view path);

inline constexpr double ClientVersion = 5.0006;
// The version with a given number of decimals: 2 shown, 5 stored, 6 sent.
std::string formatClientVersion(int decimals);
inline constexpr const char* kSentClientVersion = "5.000600";

// The sites that are only opened in the browser.
struct ServiceSites {
    std::string homePage = "www.zelk.example";
    std::string partnerA = "a.partner.example";
    std::string partnerB = "b.partner.example";
};
const ServiceSites& serviceSites();
void setServiceSites(const ServiceSites& sites);

// "host", "host:port", "https://host[:port]": a name or address, an optional
// port of 1..65535, nothing else.
bool isServiceAddress(std::string_view address);

// Reads lib/service.ini and lays it over the built-in hosts (the library's
// ServiceHosts) and sites:
//   [service]
//   UserService=host[:port]    FileServer1= FileServer2= FileServer3=
//   HomePage=  PartnerA=  PartnerB=
// Keys compare without case; a missing file, key or bad value keeps the
// built-in one. Returns false only when the file exists but cannot be read.
bool loadServiceIni(const fs::path& file);

// "http://" + address, or the address itself when it is already https.
std::string urlOfHost(std::string_view address);

// Percent-escapes every byte of a URL part (a path segment or a query
// value) but letters, digits and "-._~@:", so that a space, "#", "&" or
// "?" in a lesson file or a name stays part of its value.
std::string escapeUrlPart(std::string_view text);

// Whether a URL goes to one of the service's own addresses (the user
// service or a file server of service.ini / the built-in hosts), same
// scheme, host and port. Only such URLs may carry the member code or an
// upload; a book list or a link can name any host.
bool isOwnServiceUrl(std::string_view url);

// Whether a URL may be handed to the browser: http or https only.
bool isBrowserUrl(std::string_view url);

// The values every request carries.
struct RequestContext {
    std::int32_t defaultProductId = 0;  // ListID of lib/DefaultList.zelk, 0 when unreadable
    std::int32_t currentListId = 0;     // ListID of the book list read last
    std::string associationId = "0000";
    std::int32_t memberId = 0;
    std::string memberCode;
};

// Reads DefaultProductId and AssociationId from the data folder.
RequestContext readRequestContext(const AppDir& appDir);

std::string signInUrl(const RequestContext& c, const std::string& name, const std::string& password);
// The exchange of an "open in the client" link's token for a sign-in, at our own service.
std::string linkSignInUrl(const std::string& token);
std::string catalogueUrl(const RequestContext& c, const std::string& typeId);
std::string bookListUrl(const RequestContext& c, const std::string& bookInfoFile, const std::string& bookId);
std::string webBookUrl(const RequestContext& c, const std::string& bookInfoFile);
std::string newerClientUrl(const std::string& bookId, int versionId);
std::string lessonAudioUrl(const std::string& serverBase, const std::string& fileName);
std::string wordFileUrl(std::int32_t listId);
std::string accountPageUrl(const RequestContext& c);
std::string registrationPageUrl();
std::string uploadUrl(const std::string& uploadScript, const std::string& contentType);
std::string uploadedRecordingsUrl(const RequestContext& c, const std::string& recordingsPage);
std::string noiseListUrl();
std::string bannerUrl(const RequestContext& c, const std::string& date);
std::string helpPageUrl(const RequestContext& c);

// The banner request's "date": the modification time of Download/ad.jpg as
// a day count in its shortest decimal form, or the time text for zero hours
// when the file does not exist.
std::string bannerDateValue(const fs::path& adJpg);
std::string shortestDecimal(DateTime value);

}  // namespace zelk
