#pragma once
// The learner's review file, User/review.dat (little-endian):
//   "zelk_Review" (11 bytes), u16 version (1 or 2), f64 desired retention,
//   u32 item count, items: u8 kind (1 sentence, 2 word), i32 owner,
//     u16 sentence, u8 word length + word bytes (at most 100), u8 state,
//     u16 step, f64 stability, f64 difficulty, f64 due, f64 last review,
//     i32 scheduled days, i32 elapsed days, u32 reps, u32 lapses;
//   u32 log count, entries: u32 item index, f64 time, u8 grade 1..4,
//     u8 state before, i32 elapsed days, i32 scheduled days;
//   u32 day count, days: i32 day (floor of the date-time), u32 seconds studied;
//   version 2 adds: u32 snapshot count, snapshots: i32 day, i32 lesson ID,
//     u16 points, u8 average score (a lesson's values at the end of a day).
// Version 1 files (without the snapshots) are read; saves write version 2.
// Times are date-time values of the learner's clock. Saves replace the file
// only when the new one is complete.
#include <filesystem>
#include <optional>
#include <string>

#include "common/Bytes.h"
#include "review/ReviewDeck.h"

namespace zelk {

namespace fs = std::filesystem;

inline constexpr char kReviewFileName[] = "User\\review.dat";
inline constexpr std::uint16_t kReviewFileVersion = 2;

Bytes encodeReviewDeck(const ReviewDeck& deck);
// nullopt, with the reason, for anything that is not a whole file of this
// format: a bad magic or a newer version, counts beyond the data, values out
// of their ranges, two items with one key, bytes after the end.
std::optional<ReviewDeck> decodeReviewDeck(const Bytes& data, std::string* error = nullptr);

struct ReviewLoad {
    ReviewDeck deck;
    std::string error;          // empty when the file was read or did not exist
    fs::path keptDamagedCopy;   // where an unreadable file was moved, so nothing is lost
};

// Reads the file; a missing file is an empty deck. An unreadable one is moved
// aside to "<name>.damaged" (replacing an older such copy) and an empty deck
// starts, so the next save does not destroy what could still be rescued.
ReviewLoad loadReviewDeck(const fs::path& file);
bool saveReviewDeck(const fs::path& file, const ReviewDeck& deck);

}  // namespace zelk
