/*
 * Keeps members, codes, link tokens, addresses, recordings, visits and attempt counters in SQLite
 * tables. open has to run first: it sets up the connection, creates the tables and moves
 * clear-text codes into the hashed table. Each later public call takes lock_, prepares a Statement
 * that lives only for that call, binds values, steps it and copies the result out before the lock
 * is released. A failed statement shows as an empty result, false or a fallback count, never as an
 * exception. Several of the writing methods also call noteWrite, which shrinks the log now and
 * then.
 */
#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <limits>
#include <optional>

namespace zelk::service {
namespace {

// A prepared statement that finalizes itself; bind() is 1-based like SQLite.
class Statement {
public:
    // SQL that fails to prepare leaves stmt_ null. Binding then has no effect, step() answers
    // SQLITE_ERROR and finalize accepts null, so callers need to check only the result of the
    // step.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Statement& bind(int i, std::int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary may be gone before
        // step(). An empty string is bound as an empty value, not as NULL, which the NOT NULL
        // columns would refuse.
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Salts and hashes need this instead of bind(): SQLite never treats a text and a blob as
    // equal, so a hash stored as one and looked up as the other would not be found.
    Statement& bindBlob(int i, const std::string& v) {
        sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    // The single value of a RETURNING statement. Stepping on to the end
    // matters: SQLite runs its automatic checkpoint only when a step
    // completes the statement, not when finalize commits it.
    std::optional<std::int64_t> returned() {
        if (step() != SQLITE_ROW) return std::nullopt;
        std::int64_t v = integer(0);
        while (step() == SQLITE_ROW) {
        }
        return v;
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    // Reads text and blob columns alike, with zero bytes kept because the length comes from
    // SQLite. The pointer is null for NULL and for an empty blob; both become an empty string. The
    // bytes are copied since the next step or finalize makes the pointer invalid.
    std::string text(int col) const {
        const void* p = sqlite3_column_blob(stmt_, col);
        int n = sqlite3_column_bytes(stmt_, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Run at every open, so each statement has to leave existing tables alone; a column added here
// would not reach a file that already has the table. AUTOINCREMENT keeps the id of a removed
// member or recording from being given out again. An empty recordings.file marks an upload that
// has not completed.
const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS members(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  salt BLOB NOT NULL,
  hash BLOB NOT NULL,
  iterations INTEGER NOT NULL,
  code TEXT NOT NULL,
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS recordings(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  member_id INTEGER NOT NULL REFERENCES members(id),
  lesson_id INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  file TEXT NOT NULL,
  size INTEGER NOT NULL,
  created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS recordings_by_member ON recordings(member_id);
CREATE TABLE IF NOT EXISTS visits(
  day TEXT PRIMARY KEY,
  count INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS member_codes(
  hash BLOB PRIMARY KEY,
  member_id INTEGER NOT NULL REFERENCES members(id),
  kind INTEGER NOT NULL,
  created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS member_codes_by_member ON member_codes(member_id, kind, created);
CREATE TABLE IF NOT EXISTS attempts(
  key TEXT PRIMARY KEY,
  count INTEGER NOT NULL,
  first INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS member_addresses(
  member_id INTEGER NOT NULL REFERENCES members(id),
  address TEXT NOT NULL,
  last INTEGER NOT NULL,
  PRIMARY KEY(member_id, address));
CREATE TABLE IF NOT EXISTS link_tokens(
  hash BLOB PRIMARY KEY,
  member_id INTEGER NOT NULL REFERENCES members(id),
  expires INTEGER NOT NULL);
)sql";

// Reads columns by position: the SELECT lists in memberByName and memberById must keep this order.
MemberRow memberFrom(const Statement& s) {
    MemberRow m;
    m.id = s.integer(0);
    m.name = s.text(1);
    m.salt = s.text(2);
    m.hash = s.text(3);
    m.iterations = static_cast<int>(s.integer(4));
    m.code = s.text(5);
    return m;
}

// The same rule by position, for the SELECT lists of recordingsOf, unfinishedRecordings and
// recording.
RecordingRow recordingFrom(const Statement& s) {
    RecordingRow r;
    r.id = s.integer(0);
    r.memberId = s.integer(1);
    r.lessonId = static_cast<std::int32_t>(s.integer(2));
    r.kind = static_cast<int>(s.integer(3));
    r.file = s.text(4);
    r.size = s.integer(5);
    r.created = s.integer(6);
    return r;
}

}  // namespace

// Also covers a failed open, after which SQLite usually still leaves a handle to close.
SqliteDatabase::~SqliteDatabase() {
    if (db_) sqlite3_close(db_);
}

bool SqliteDatabase::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Call it once, before any other method. It holds lock_ throughout, so exec and hashCleartextCodes
// must not take it themselves.
bool SqliteDatabase::open(const fs::path& file, std::string* error) {
    std::lock_guard<std::mutex> g(lock_);
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.string().c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        if (error) *error = db_ ? sqlite3_errmsg(db_) : "cannot open the database";
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    // WAL lets a reader (the uploads page) run while an upload is written.
    if (!exec("PRAGMA journal_mode=WAL;") || !exec("PRAGMA synchronous=NORMAL;") ||
        !exec("PRAGMA foreign_keys=ON;") || !exec(kSchema) || !hashCleartextCodes()) {
        if (error) *error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool SqliteDatabase::hashCleartextCodes() {
    // Databases of earlier versions kept each member's one code in clear
    // text: it becomes that member's first hashed code.
    std::vector<std::pair<std::int64_t, std::string>> clear;
    {
        // The rows are collected first and this statement is finalized at the end of the block, so
        // no read is open on members while the loop below updates it.
        Statement s(db_, "SELECT id, code FROM members WHERE code <> '';");
        while (s.step() == SQLITE_ROW) clear.emplace_back(s.integer(0), s.text(1));
    }
    for (const auto& [id, code] : clear) {
        // The hash is stored before the clear text is wiped: if the process stops in between, the
        // next open finds the code again, and OR IGNORE skips the hash that is already there. With
        // created 0 these codes count as the oldest of kind 1, so addCode drops them first.
        Statement add(db_, "INSERT OR IGNORE INTO member_codes(hash, member_id, kind, created) VALUES(?,?,1,0);");
        add.bindBlob(1, codeHash(code)).bind(2, id);
        if (add.step() != SQLITE_DONE) return false;
        Statement wipe(db_, "UPDATE members SET code = '' WHERE id = ?;");
        wipe.bind(1, id);
        if (wipe.step() != SQLITE_DONE) return false;
    }
    return true;
}

bool SqliteDatabase::setPassword(std::int64_t memberId, const std::string& salt, const std::string& hash,
                                  int iterations) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "UPDATE members SET salt = ?, hash = ?, iterations = ? WHERE id = ?;");
    s.bindBlob(1, salt).bindBlob(2, hash).bind(3, iterations).bind(4, memberId);
    // An UPDATE that matches no row still ends in SQLITE_DONE; the change count is what turns an
    // unknown member into false.
    return s.step() == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

std::vector<ServiceDatabase::MemberSummary> SqliteDatabase::members() {
    std::lock_guard<std::mutex> g(lock_);
    // Only recordings with a file are counted, as in recordingCount. The columns follow the field
    // order of MemberSummary, which is filled by position.
    Statement s(db_,
                "SELECT m.id, m.name, m.created, "
                "(SELECT count(*) FROM recordings r WHERE r.member_id = m.id AND r.file <> ''), "
                "(SELECT count(*) FROM member_codes c WHERE c.member_id = m.id) FROM members m ORDER BY m.id;");
    std::vector<MemberSummary> out;
    while (s.step() == SQLITE_ROW) out.push_back({s.integer(0), s.text(1), s.integer(2), s.integer(3), s.integer(4)});
    return out;
}

// codeHash here is the finished hash and hides the function of that name. A hash already stored or
// an unknown member makes the insert fail, and nothing is pruned.
bool SqliteDatabase::addCode(std::int64_t memberId, const std::string& codeHash, int kind, std::int64_t now,
                              int keep) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "INSERT INTO member_codes(hash, member_id, kind, created) VALUES(?,?,?,?);");
    s.bindBlob(1, codeHash).bind(2, memberId).bind(3, kind).bind(4, now);
    if (s.step() != SQLITE_DONE) return false;
    // Keeps the newest codes of this member and kind, with rowid deciding between codes of the
    // same second. With keep 2 and codes created at 10, 20 and now 30, the one from 10 goes. keep
    // must be at least 1, or the code just added is deleted too. The result is not checked,
    // because the new code is already stored.
    Statement old(db_,
                  "DELETE FROM member_codes WHERE member_id = ?1 AND kind = ?2 AND hash NOT IN "
                  "(SELECT hash FROM member_codes WHERE member_id = ?1 AND kind = ?2 "
                  "ORDER BY created DESC, rowid DESC LIMIT ?3);");
    old.bind(1, memberId).bind(2, kind).bind(3, keep);
    old.step();
    noteWrite();
    return true;
}

std::optional<std::int64_t> SqliteDatabase::memberOfCode(const std::string& codeHash) {
    // The guard is declared before the Statement, so the statement is finalized while the lock is
    // still held. The other methods keep the same order.
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "SELECT member_id FROM member_codes WHERE hash = ?;");
    s.bindBlob(1, codeHash);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    return s.integer(0);
}

void SqliteDatabase::revokeCode(const std::string& codeHash) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "DELETE FROM member_codes WHERE hash = ?;");
    s.bindBlob(1, codeHash).step();
}

void SqliteDatabase::revokeCodes(std::int64_t memberId) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "DELETE FROM member_codes WHERE member_id = ?;");
    s.bind(1, memberId).step();
    Statement tokens(db_, "DELETE FROM link_tokens WHERE member_id = ?;");
    tokens.bind(1, memberId).step();
}

bool SqliteDatabase::addLinkToken(const std::string& tokenHash, std::int64_t memberId, std::int64_t expires,
                                  std::int64_t now) {
    std::lock_guard<std::mutex> g(lock_);
    // Clears out expired tokens of all members on each insert, which keeps the table small without
    // a separate cleanup call.
    Statement old(db_, "DELETE FROM link_tokens WHERE expires <= ?;");
    old.bind(1, now).step();
    Statement s(db_, "INSERT INTO link_tokens(hash, member_id, expires) VALUES(?,?,?);");
    s.bindBlob(1, tokenHash).bind(2, memberId).bind(3, expires);
    bool done = s.step() == SQLITE_DONE;
    noteWrite();
    return done;
}

// Deletes first and checks the expiry afterwards, so an expired token is used up as well. A token
// with expires 100 is good at 99 and refused at 100, the same limit by which addLinkToken deletes.
std::optional<std::int64_t> SqliteDatabase::takeLinkToken(const std::string& tokenHash, std::int64_t now) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "DELETE FROM link_tokens WHERE hash = ? RETURNING member_id, expires;");
    s.bindBlob(1, tokenHash);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    // Both values are read before stepping on, which ends the row; the loop then completes the
    // statement, so the delete is committed before noteWrite may run a checkpoint.
    std::int64_t member = s.integer(0), expires = s.integer(1);
    while (s.step() == SQLITE_ROW) {
    }
    noteWrite();
    if (expires <= now) return std::nullopt;
    return member;
}

std::string SqliteDatabase::journalMode() {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "PRAGMA journal_mode;");
    return s.step() == SQLITE_ROW ? s.text(0) : std::string();
}

std::optional<std::int64_t> SqliteDatabase::addMember(const MemberRow& m, std::int64_t created) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "INSERT INTO members(name, salt, hash, iterations, code, created) VALUES(?,?,?,?,?,?);");
    s.bind(1, m.name).bindBlob(2, m.salt).bindBlob(3, m.hash).bind(4, m.iterations).bind(5, m.code).bind(6, created);
    if (s.step() != SQLITE_DONE) return std::nullopt;
    // The last rowid belongs to the connection, not to the statement: lock_ must be held from the
    // insert to here, or another thread's insert could supply the id.
    return sqlite3_last_insert_rowid(db_);
}

std::optional<MemberRow> SqliteDatabase::memberByName(const std::string& name) {
    std::lock_guard<std::mutex> g(lock_);
    // The comparison takes the NOCASE collation of the column, so "anna" finds "Anna", and the row
    // carries the name as it was stored. NOCASE folds only ASCII letters.
    Statement s(db_, "SELECT id, name, salt, hash, iterations, code FROM members WHERE name = ?;");
    s.bind(1, name);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    return memberFrom(s);
}

std::optional<MemberRow> SqliteDatabase::memberById(std::int64_t id) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "SELECT id, name, salt, hash, iterations, code FROM members WHERE id = ?;");
    s.bind(1, id);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    return memberFrom(s);
}

void SqliteDatabase::noteAddress(std::int64_t memberId, const std::string& address, std::int64_t now) {
    std::lock_guard<std::mutex> g(lock_);
    // One row per member and address: a repeated sign-in only moves its time.
    Statement s(db_,
                "INSERT INTO member_addresses(member_id, address, last) VALUES(?1, ?2, ?3) "
                "ON CONFLICT(member_id, address) DO UPDATE SET last = ?3;");
    s.bind(1, memberId).bind(2, address).bind(3, now).step();
    noteWrite();
}

bool SqliteDatabase::addressKnown(std::int64_t memberId, const std::string& address, std::int64_t since) {
    std::lock_guard<std::mutex> g(lock_);
    // The limit is inclusive and fits pruneAddresses: an address last seen at 500 is known for
    // since 500 and survives pruning with 500.
    Statement s(db_, "SELECT 1 FROM member_addresses WHERE member_id = ? AND address = ? AND last >= ?;");
    s.bind(1, memberId).bind(2, address).bind(3, since);
    return s.step() == SQLITE_ROW;
}

void SqliteDatabase::pruneAddresses(std::int64_t lastBefore) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "DELETE FROM member_addresses WHERE last < ?;");
    s.bind(1, lastBefore).step();
}

// An empty r.file makes this an unfinished upload, hidden from recordingsOf and recordingCount
// until setRecordingFile gives it a name. nullopt also when the member does not exist, through the
// foreign key.
std::optional<std::int64_t> SqliteDatabase::addRecording(const RecordingRow& r) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "INSERT INTO recordings(member_id, lesson_id, kind, file, size, created) VALUES(?,?,?,?,?,?);");
    s.bind(1, r.memberId).bind(2, r.lessonId).bind(3, r.kind).bind(4, r.file).bind(5, r.size).bind(6, r.created);
    if (s.step() != SQLITE_DONE) return std::nullopt;
    return sqlite3_last_insert_rowid(db_);
}

bool SqliteDatabase::setRecordingFile(std::int64_t id, const std::string& file, std::int64_t size) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "UPDATE recordings SET file = ?, size = ? WHERE id = ?;");
    s.bind(1, file).bind(2, size).bind(3, id);
    return s.step() == SQLITE_DONE;
}

bool SqliteDatabase::removeRecording(std::int64_t id) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "DELETE FROM recordings WHERE id = ?;");
    s.bind(1, id);
    return s.step() == SQLITE_DONE;
}

std::vector<RecordingRow> SqliteDatabase::recordingsOf(std::int64_t memberId, std::int64_t offset,
                                                        std::int64_t limit) {
    std::lock_guard<std::mutex> g(lock_);
    // Ids only grow, so descending id is newest first. Offset 20 with limit 10 gives the 21st to
    // 30th newest. The SQL wants the limit before the offset, the reverse of the parameters.
    Statement s(db_,
                "SELECT id, member_id, lesson_id, kind, file, size, created FROM recordings "
                "WHERE member_id = ? AND file <> '' ORDER BY id DESC LIMIT ? OFFSET ?;");
    s.bind(1, memberId).bind(2, limit).bind(3, offset);
    std::vector<RecordingRow> rows;
    while (s.step() == SQLITE_ROW) rows.push_back(recordingFrom(s));
    return rows;
}

std::int64_t SqliteDatabase::recordingCount(std::int64_t memberId) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "SELECT count(*) FROM recordings WHERE member_id = ? AND file <> '';");
    s.bind(1, memberId);
    return s.step() == SQLITE_ROW ? s.integer(0) : 0;
}

// An upload still in progress has an empty file too, so createdBefore must lie far enough back to
// spare it.
std::vector<RecordingRow> SqliteDatabase::unfinishedRecordings(std::int64_t createdBefore) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_,
                "SELECT id, member_id, lesson_id, kind, file, size, created FROM recordings "
                "WHERE file = '' AND created < ?;");
    s.bind(1, createdBefore);
    std::vector<RecordingRow> rows;
    while (s.step() == SQLITE_ROW) rows.push_back(recordingFrom(s));
    return rows;
}

std::optional<RecordingRow> SqliteDatabase::recording(std::int64_t id) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "SELECT id, member_id, lesson_id, kind, file, size, created FROM recordings WHERE id = ?;");
    s.bind(1, id);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    return recordingFrom(s);
}

std::int64_t SqliteDatabase::countVisit(const std::string& day) {
    std::lock_guard<std::mutex> g(lock_);
    // The first visit of a day inserts 1 and later ones add to it, so a successful call returns at
    // least 1 and 0 means that counting failed.
    Statement up(db_,
                 "INSERT INTO visits(day, count) VALUES(?, 1) "
                 "ON CONFLICT(day) DO UPDATE SET count = count + 1 RETURNING count;");
    up.bind(1, day);
    auto count = up.returned();
    noteWrite();
    return count.value_or(0);
}

// Call it with lock_ held and the statement stepped to its end. It must not call checkpoint(),
// which would lock the same mutex again.
void SqliteDatabase::noteWrite() {
    // The automatic checkpoint keeps the log from growing but never shrinks
    // the file; a truncating one now and then returns the space.
    if (++writes_ % 10000 == 0) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void SqliteDatabase::checkpoint() {
    std::lock_guard<std::mutex> g(lock_);
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

std::int64_t SqliteDatabase::countAttempt(const std::string& key, std::int64_t now, std::int64_t windowSeconds) {
    std::lock_guard<std::mutex> g(lock_);
    // Both CASE expressions see the row as it was before the update, so count and first agree on
    // whether the window has passed. With a window of 60 started at 100, a call at 159 adds one,
    // while a call at 160 sets count to 1 and first to 160.
    Statement s(db_,
                "INSERT INTO attempts(key, count, first) VALUES(?1, 1, ?2) ON CONFLICT(key) DO UPDATE SET "
                "count = CASE WHEN ?2 - first >= ?3 THEN 1 ELSE count + 1 END, "
                "first = CASE WHEN ?2 - first >= ?3 THEN ?2 ELSE first END RETURNING count;");
    s.bind(1, key).bind(2, now).bind(3, windowSeconds);
    auto count = s.returned();
    noteWrite();
    // Failing to count must not open the door: treat it as over every limit.
    return count.value_or(std::numeric_limits<std::int64_t>::max());
}

std::int64_t SqliteDatabase::attemptCount(const std::string& key, std::int64_t now, std::int64_t windowSeconds) {
    std::lock_guard<std::mutex> g(lock_);
    // Uses the same limit as countAttempt: a counter whose window has passed reads as 0, though
    // its row stays until it is counted again or deleted.
    Statement s(db_, "SELECT count FROM attempts WHERE key = ? AND ? - first < ?;");
    s.bind(1, key).bind(2, now).bind(3, windowSeconds);
    return s.step() == SQLITE_ROW ? s.integer(0) : 0;
}

void SqliteDatabase::forgetAttempts(const std::string& key) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "DELETE FROM attempts WHERE key = ?;");
    s.bind(1, key).step();
}

void SqliteDatabase::uncountAttempt(const std::string& key) {
    std::lock_guard<std::mutex> g(lock_);
    // Takes back one attempt but leaves the start of the window as it is; the condition keeps the
    // count from going below zero.
    Statement s(db_, "UPDATE attempts SET count = count - 1 WHERE key = ? AND count > 0;");
    s.bind(1, key).step();
}

// startedBefore should lie at least the longest window in the past, or counters still running are
// lost and start again from 1.
void SqliteDatabase::pruneAttempts(std::int64_t startedBefore) {
    std::lock_guard<std::mutex> g(lock_);
    Statement s(db_, "DELETE FROM attempts WHERE first < ?;");
    s.bind(1, startedBefore).step();
}

}  // namespace zelk::service
