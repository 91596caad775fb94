#pragma once
// The two time representations of the formats:
//  - DateTime: a double, days since 30 December 1899, fraction = time of day.
//  - TimeStamp: 8 bytes, milliseconds since midnight then a day number with
//    1 January of year 1 as day 1.
// Local wall-clock time throughout, as the learner sees it. Time comes from a
// Clock so that decay and study-time rules are tested with a fake one.
#include <cstdint>
#include <string>

namespace zelk {

using DateTime = double;

struct TimeStamp {
    std::int32_t time = 0;  // milliseconds since midnight
    std::int32_t date = 0;  // day number, 0001-01-01 = 1
    friend bool operator==(const TimeStamp&, const TimeStamp&) = default;
};

inline constexpr std::int32_t kDateDelta = 693594;  // day number of 1899-12-30
inline constexpr double kMsPerDay = 86400000.0;
inline constexpr double kOneSecond = 1.0 / 86400.0;

TimeStamp toTimeStamp(DateTime dt);
DateTime toDateTime(const TimeStamp& ts);

DateTime encodeDate(int year, int month, int day);
DateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms = 0);
void decodeDate(DateTime dt, int& year, int& month, int& day);
// 0 = Sunday .. 6 = Saturday
int dayOfWeek(DateTime dt);

// "YYYY-MM-DD HH:MM:SS" for tools and logs.
std::string formatDateTime(DateTime dt);

class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    DateTime now() const override;
};

class FakeClock final : public Clock {
public:
    explicit FakeClock(DateTime start = encodeDate(2026, 1, 1)) : now_(start) {}
    DateTime now() const override { return now_; }
    void set(DateTime t) { now_ = t; }
    void advanceSeconds(double s) { now_ += s * kOneSecond; }
    void advanceDays(double d) { now_ += d; }

private:
    DateTime now_;
};

// The process-wide clock the engine reads; tests install a FakeClock.
const Clock& appClock();
void setAppClock(const Clock* clock);  // nullptr restores the system clock
inline DateTime now() { return appClock().now(); }

}  // namespace zelk
