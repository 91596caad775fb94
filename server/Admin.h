#pragma once
// zelk-service admin: the operator's commands on the database, run while the
// service may be running (SQLite waits for its lock; PostgreSQL is shared).
//   admin --db FILE list-members
//   admin --db FILE reset-password NAME     (the new password is read from standard input)
//   admin --db FILE revoke-codes NAME       (signs the member out of every client and browser)
#include <iosfwd>
#include <string>
#include <vector>

namespace zelk::service {

// args are the words after "admin". Returns the exit status.
int runAdmin(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace zelk::service
