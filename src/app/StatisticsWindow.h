#pragma once
// The "学习统计" window: minutes studied per day over twelve weeks as a
// calendar heat map, the reviews due on each of the next 30 days as bars,
// and each lesson's points and average recording score over time as line
// charts. The numbers come from StudyStatistics; this file only draws them
// and saves the picture as PNG ("导出 PNG").
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>
#include <map>
#include <vector>

#include "review/StudyStatistics.h"

class QPainter;

namespace zelk {

class ClientModel;

class StatisticsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 900, kHeight = 600;

    explicit StatisticsView(QWidget* parent = nullptr);
    // Taken from the model at that moment (the view does not follow it).
    void setData(const ClientModel& model);

    const StudyCalendar& calendar() const { return calendar_; }
    const std::vector<int>& forecast() const { return forecast_; }
    const std::vector<LessonSeries>& series() const { return series_; }
    // Where the calendar draws a day (its index from calendar().firstDay).
    QRect dayCell(int index) const;
    static QColor heatColour(int level);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintCalendar(QPainter& p) const;
    void paintForecast(QPainter& p) const;
    void paintSeries(QPainter& p, QRect box, const QString& title, bool averages) const;

    StudyCalendar calendar_;
    std::vector<int> forecast_;
    std::vector<LessonSeries> series_;
    std::map<std::int32_t, QString> titles_;
};

class StatisticsWindow : public QDialog {
    Q_OBJECT
public:
    explicit StatisticsWindow(const ClientModel& model, QWidget* parent = nullptr);

    StatisticsView* view() const { return view_; }
    // The file "导出 PNG" writes to; empty: cancelled. Tests replace it.
    std::function<QString()> chooseExportFile;
    // The message box of a failed export; tests replace it.
    std::function<void(const QString&)> showMessage;
    // "导出 PNG": the view's picture to the chosen file; false when not written.
    bool exportPng();

private:
    StatisticsView* view_;
};

}  // namespace zelk
