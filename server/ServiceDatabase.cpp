/*
 * Picks the store from the form of the --db value and returns it already open, or nullptr; it also
 * hashes member codes into the raw bytes that are stored.
 */
#include "ServiceDatabase.h"

#include <openssl/sha.h>

#include "PostgresDatabase.h"
#include "SqliteDatabase.h"

namespace zelk::service {

std::string codeHash(std::string_view code) {
    unsigned char out[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(code.data()), code.size(), out);
    // The length is given because the digest is raw bytes and may contain a zero.
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

bool isPostgresUrl(std::string_view where) {
    return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

std::unique_ptr<ServiceDatabase> openServiceDatabase(const std::string& where, std::string* error) {
    if (isPostgresUrl(where)) {
        auto db = std::make_unique<PostgresDatabase>();
        if (!db->open(where, error)) return nullptr;
        return db;
    }
    // ec is not looked at: without the folder, opening the file fails next and gives the reason.
    std::error_code ec;
    fs::path file(where);
    if (!file.parent_path().empty()) fs::create_directories(file.parent_path(), ec);
    auto db = std::make_unique<SqliteDatabase>();
    if (!db->open(file, error)) return nullptr;
    return db;
}

}  // namespace zelk::service
