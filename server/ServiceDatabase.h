#pragma once
// The service's own state in one SQLite file (WAL mode): members with their
// salted password hashes and member codes, the recordings they uploaded, and
// the visitor count of each day. Every statement is prepared with bound
// values; one connection is shared behind a mutex, which is plenty for a
// class-sized service.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace zelk::service {

namespace fs = std::filesystem;

struct MemberRow {
    std::int64_t id = 0;
    std::string name;
    std::string salt;  // raw bytes
    std::string hash;  // raw bytes
    int iterations = 0;
    std::string code;  // the member's credential for the pages and the upload
};

struct RecordingRow {
    std::int64_t id = 0;
    std::int64_t memberId = 0;
    std::int32_t lessonId = 0;
    int kind = 0;
    std::string file;  // plain file name inside the member's upload folder
    std::int64_t size = 0;
    std::int64_t created = 0;  // seconds since 1970
};

// The SHA-256 of a member code, as it is stored. The codes are random (95
// bits), so a fast hash is enough: nobody can guess one from its hash.
std::string codeHash(std::string_view code);

class ServiceDatabase {
public:
    ServiceDatabase() = default;
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase&) = delete;
    ServiceDatabase& operator=(const ServiceDatabase&) = delete;

    // Opens or creates the file and its tables; false with a reason on failure.
    bool open(const fs::path& file, std::string* error);

    // Inserts a member; nullopt when the name is taken (names compare without case).
    std::optional<std::int64_t> addMember(const MemberRow& m, std::int64_t created);
    std::optional<MemberRow> memberByName(const std::string& name);
    std::optional<MemberRow> memberById(std::int64_t id);
    bool setPassword(std::int64_t memberId, const std::string& salt, const std::string& hash, int iterations);
    struct MemberSummary {
        std::int64_t id = 0;
        std::string name;
        std::int64_t created = 0;
        std::int64_t recordings = 0;
        std::int64_t codes = 0;
    };
    std::vector<MemberSummary> members();

    // Member codes are kept as SHA-256 hashes only, several per member (one
    // per signed-in client or browser, newest kept).
    bool addCode(std::int64_t memberId, const std::string& codeHash, int kind, std::int64_t now, int keep);
    std::optional<std::int64_t> memberOfCode(const std::string& codeHash);
    void revokeCode(const std::string& codeHash);
    void revokeCodes(std::int64_t memberId);

    std::optional<std::int64_t> addRecording(const RecordingRow& r);
    bool setRecordingFile(std::int64_t id, const std::string& file, std::int64_t size);
    bool removeRecording(std::int64_t id);
    // A page of a member's stored recordings, newest first.
    std::vector<RecordingRow> recordingsOf(std::int64_t memberId, std::int64_t offset = 0, std::int64_t limit = 1000);
    std::int64_t recordingCount(std::int64_t memberId);
    // Rows of uploads that never completed (no file), created before the given time.
    std::vector<RecordingRow> unfinishedRecordings(std::int64_t createdBefore);
    std::optional<RecordingRow> recording(std::int64_t id);

    // Adds one visit to day ("YYYY-MM-DD") and returns that day's count.
    std::int64_t countVisit(const std::string& day);

    std::string journalMode();

    // Counters of attempts per key inside a window that starts at the first
    // counted attempt: one atomic step that starts a new window when the old
    // one has passed, adds one and returns the count. Kept in the database,
    // so that they survive a restart and several service processes agree.
    std::int64_t countAttempt(const std::string& key, std::int64_t now, std::int64_t windowSeconds);
    // The count inside the window, without adding.
    std::int64_t attemptCount(const std::string& key, std::int64_t now, std::int64_t windowSeconds);
    void forgetAttempts(const std::string& key);
    void uncountAttempt(const std::string& key);
    // Drops counters whose window started before the given time.
    void pruneAttempts(std::int64_t startedBefore);

    // Writes the write-ahead log back into the database and truncates it.
    void checkpoint();

private:
    bool exec(const char* sql);
    bool hashCleartextCodes();
    void noteWrite();
    sqlite3* db_ = nullptr;
    unsigned writes_ = 0;
    std::mutex lock_;
};

}  // namespace zelk::service
