/*
 * Converts between day-count doubles, time stamps and calendar fields, and supplies the current
 * time. Calendar work goes through two inverse helpers that count days from 1970-01-01, and
 * kEpoch1899 shifts that count to the 1899-12-30 base of DateTime. The time of day is a fraction
 * of a day, rounded to whole milliseconds when a TimeStamp is made. appClock hands out the clock
 * given to setAppClock, or a system clock when none is set.
 */
#include "common/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace zelk {
namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day comes last and January and February belong to
    // the year before.
    y -= m <= 2;
    // Integer division truncates toward zero; the offset makes it round down, so year -1 falls in
    // era -1.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months count from March = 0, and (153 * month + 2) / 5 is the days before that month: April
    // is 1, 155 / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365: the last day of an era, 146096, gives 145999
    // / 365 = 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr long long kEpoch1899 = -25569;  // 1899-12-30 in days from 1970-01-01

// Borrowed, not owned: the clock must outlive its use here. Null means the system clock.
const Clock* g_clock = nullptr;

}  // namespace

TimeStamp toTimeStamp(DateTime dt) {
    TimeStamp ts;
    // Truncation, not floor, keeps the time of day counting forward before the base date: -1.25 is
    // day -1 at 06:00, and toDateTime reverses it.
    double whole = std::trunc(dt);
    ts.time = static_cast<std::int32_t>(std::llround(std::fabs(dt - whole) * kMsPerDay));
    ts.date = static_cast<std::int32_t>(kDateDelta + static_cast<long long>(whole));
    if (ts.time >= 86400000) {  // rounding up to midnight belongs to the next day
        ts.time -= 86400000;
        ts.date += 1;
    }
    return ts;
}

DateTime toDateTime(const TimeStamp& ts) {
    double days = static_cast<double>(ts.date) - kDateDelta;
    double frac = ts.time / kMsPerDay;
    return days < 0 ? days - frac : days + frac;
}

DateTime encodeDate(int year, int month, int day) {
    return static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                               kEpoch1899);
}

DateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
    return encodeDate(year, month, day) + (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + ms) / kMsPerDay;
}

void decodeDate(DateTime dt, int& year, int& month, int& day) {
    civilFromDays(static_cast<long long>(std::floor(dt)) + kEpoch1899, year, month, day);
}

int dayOfWeek(DateTime dt) {
    long long days = static_cast<long long>(std::floor(dt)) + kEpoch1899;  // 1970-01-01 was a Thursday
    // The remainder can be negative, so 7 is added first; 4 is Thursday. Day -1 gives (-1 + 7 + 4)
    // % 7 = 3, Wednesday.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

std::string formatDateTime(DateTime dt) {
    // Through the time stamp: a time that rounds up to midnight is the next
    // day's 00:00:00, not "24:00:00" of its own day.
    const TimeStamp ts = toTimeStamp(dt);
    int y, m, d;
    decodeDate(static_cast<double>(ts.date - kDateDelta), y, m, d);
    const long long ms = ts.time;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02lld:%02lld:%02lld", y, m, d, ms / 3600000,
                  (ms / 60000) % 60, (ms / 1000) % 60);
    return buf;
}

DateTime SystemClock::now() const {
    using namespace std::chrono;
    auto t = system_clock::now();
    std::time_t secs = system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&secs, &local);
    // std::tm stops at seconds, so the milliseconds come from the same t.
    long ms = static_cast<long>(duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000);
    return encodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, static_cast<int>(ms));
}

const Clock& appClock() {
    static const SystemClock system;
    return g_clock ? *g_clock : system;
}

void setAppClock(const Clock* clock) { g_clock = clock; }

}  // namespace zelk
