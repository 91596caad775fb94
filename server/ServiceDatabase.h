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

    std::optional<std::int64_t> addRecording(const RecordingRow& r);
    bool setRecordingFile(std::int64_t id, const std::string& file, std::int64_t size);
    bool removeRecording(std::int64_t id);
    std::vector<RecordingRow> recordingsOf(std::int64_t memberId);
    std::optional<RecordingRow> recording(std::int64_t id);

    // Adds one visit to day ("YYYY-MM-DD") and returns that day's count.
    std::int64_t countVisit(const std::string& day);

    std::string journalMode();

private:
    bool exec(const char* sql);
    sqlite3* db_ = nullptr;
    std::mutex lock_;
};

}  // namespace zelk::service
