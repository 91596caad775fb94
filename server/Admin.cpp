/*
 * Runs one operator command on the member database, with its streams passed in by the caller.
 * runAdmin separates the --db option from the other words, opens the database, and then either
 * lists the members or acts on one named member through Accounts. The exit status is 0 when the
 * work is done, 1 when the database, the name or the new password fails, and 2 for a wrong command
 * line.
 */
#include "Admin.h"

#include <ctime>
#include <istream>
#include <ostream>

#include "Accounts.h"
#include "ServiceDatabase.h"

namespace zelk::service {
namespace {

// Dates are in UTC, so the list does not depend on the machine's time zone: 86400 gives
// 1970-01-02.
std::string dateText(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

int usage(std::ostream& err) {
    err << "usage: zelk-service admin --db FILE|URL list-members\n"
           "       zelk-service admin --db FILE|URL reset-password NAME   (new password on standard input)\n"
           "       zelk-service admin --db FILE|URL revoke-codes NAME\n";
    return 2;
}

}  // namespace

int runAdmin(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    std::string db;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // --db may stand before or after the command, and the last one given wins.
        if (args[i] == "--db" && i + 1 < args.size()) db = args[++i];
        else words.push_back(args[i]);
    }
    if (db.empty() || words.empty()) return usage(err);
    std::string error;
    auto opened = openServiceDatabase(db, &error);
    if (!opened) {
        err << "zelk-service: " << error << "\n";
        return 1;
    }
    ServiceDatabase& database = *opened;
    Accounts accounts(database, AccountPolicy{}, nullptr);
    const std::string& command = words[0];
    if (command == "list-members" && words.size() == 1) {
        out << "id\tname\tregistered\trecordings\tsigned-in devices\n";
        for (const auto& m : database.members())
            out << m.id << "\t" << m.name << "\t" << dateText(m.created) << "\t" << m.recordings << "\t" << m.codes
                << "\n";
        return 0;
    }
    if (words.size() != 2) return usage(err);
    // The name is looked up before the command is known to exist, so a misspelt command reaches
    // the usage text at the end only for an existing member.
    auto member = database.memberByName(words[1]);
    if (!member) {
        err << "zelk-service: no member named " << words[1] << "\n";
        return 1;
    }
    if (command == "revoke-codes") {
        accounts.revokeCodes(member->id);
        out << "signed out everywhere: " << member->name << "\n";
        return 0;
    }
    if (command == "reset-password") {
        // From standard input, never the command line: other users see a process's arguments.
        std::string password;
        std::getline(in, password);
        // getline removes only the line feed; input with CR LF endings would otherwise leave the
        // CR as the last character of the password.
        if (!password.empty() && password.back() == '\r') password.pop_back();
        if (auto why = accounts.setPassword(member->name, password)) {
            err << "zelk-service: the password was not changed (6 to 64 of a-z A-Z 0-9 _ @)\n";
            return 1;
        }
        out << "new password set, signed out everywhere: " << member->name << "\n";
        return 0;
    }
    return usage(err);
}

}  // namespace zelk::service
