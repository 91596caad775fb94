/*
 * Condenses the deck's minutes and daily snapshots into values ready to draw, without changing the
 * deck.
 */
#include "review/StudyStatistics.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zelk {

StudyCalendar studyCalendar(const ReviewDeck& deck, DateTime now) {
    StudyCalendar c;
    c.today = static_cast<std::int32_t>(std::floor(now));
    const int weekday = (dayOfWeek(now) + 6) % 7;  // 0 Monday
    // Goes back to this week's Monday and 11 weeks more: on a Wednesday that is 2 + 77 = 79 days.
    c.firstDay = c.today - weekday - 7 * (kHeatMapWeeks - 1);
    c.minutes = deck.minutesPerDay(c.firstDay, c.firstDay + 7 * kHeatMapWeeks - 1);
    for (std::size_t i = 0; i < c.minutes.size(); ++i) {
        // Cleared before the sums, so days after today add neither minutes nor study days.
        if (c.firstDay + static_cast<std::int32_t>(i) > c.today) c.minutes[i] = 0;
        c.totalMinutes += c.minutes[i];
        if (c.minutes[i] > 0) ++c.daysStudied;
    }
    return c;
}

int heatLevel(double minutes) {
    // Written as a negation so that NaN also gives level 0.
    if (!(minutes > 0)) return 0;
    if (minutes < 10) return 1;
    if (minutes < 20) return 2;
    if (minutes < 40) return 3;
    return 4;
}

std::vector<LessonSeries> lessonSeries(const ReviewDeck& deck, std::size_t limit) {
    std::map<std::int32_t, LessonSeries> byLesson;
    for (const LessonSnapshot& s : deck.snapshots()) {
        LessonSeries& series = byLesson[s.lessonId];
        series.lessonId = s.lessonId;
        series.points.push_back(s);
    }
    std::vector<LessonSeries> out;
    for (auto& [id, series] : byLesson) out.push_back(std::move(series));
    // Each series holds at least one snapshot, so back() is valid. Lessons last seen on the same
    // day stay in order of their id, as the map gave them.
    std::stable_sort(out.begin(), out.end(), [](const LessonSeries& a, const LessonSeries& b) {
        return a.points.back().day > b.points.back().day;
    });
    // Cut only after sorting, so the lessons dropped are those studied longest ago.
    if (out.size() > limit) out.resize(limit);
    return out;
}

std::vector<int> reviewForecast(const ReviewDeck& deck, DateTime now, int days) { return deck.dueForecast(now, days); }

}  // namespace zelk
