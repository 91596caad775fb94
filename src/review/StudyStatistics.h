#pragma once
// What the "学习统计" view draws, worked out without widgets from the review
// deck: minutes studied per day over the last twelve weeks as a calendar
// (columns are weeks from Monday, the last one holds today), each lesson's
// points and average score over time from the daily snapshots, and the
// reviews due on each of the next 30 days.
#include <cstdint>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "review/ReviewDeck.h"

namespace zelk {

inline constexpr int kHeatMapWeeks = 12;
inline constexpr int kForecastDays = 30;

struct StudyCalendar {
    std::int32_t firstDay = 0;     // the Monday of the first column
    std::int32_t today = 0;
    std::vector<double> minutes;   // kHeatMapWeeks * 7 days from firstDay; days after today are 0
    double totalMinutes = 0;
    int daysStudied = 0;

    // Column (week) and row (0 Monday .. 6 Sunday) of a day index.
    static int column(int index) { return index / 7; }
    static int row(int index) { return index % 7; }
};
StudyCalendar studyCalendar(const ReviewDeck& deck, DateTime now);

// The shade of a day: 0 nothing, 1 under 10 minutes, 2 under 20, 3 under 40, 4 more.
int heatLevel(double minutes);

struct LessonSeries {
    std::int32_t lessonId = 0;
    std::vector<LessonSnapshot> points;  // oldest first
};
// The lessons with a history, the most recently studied first, at most `limit`.
std::vector<LessonSeries> lessonSeries(const ReviewDeck& deck, std::size_t limit);

// Reviews due on each of the next days ([0] today with the overdue).
std::vector<int> reviewForecast(const ReviewDeck& deck, DateTime now, int days = kForecastDays);

}  // namespace zelk
