/*
 * Draws a learner's study figures on a fixed 900 by 600 canvas and saves that picture as a PNG.
 * setData takes the calendar, forecast, lesson lines and titles out of the model, and paintEvent
 * draws from those members without going back to it. The drawing methods share one painter and set
 * their own pens and fonts, but count on smoothing being off and no brush being left set. The
 * dialog fills its view once while it is built, and export renders that same widget into an image,
 * so screen and file share the painting code.
 */
#include "app/StatisticsWindow.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/ClientModel.h"
#include "common/Gbk.h"
#include "controls/Fonts.h"

namespace zelk {

namespace {
// A column or row advances by cell plus gap, 18 pixels, so the seven weekday rows take 7 * 18 - 3
// = 123 pixels.
constexpr int kCell = 15, kCellGap = 3;
// The chart areas are in view coordinates and do not follow kWidth or kHeight. The right-hand
// boxes end at x = 876, which leaves the 24 pixel margin of the left side.
const QRect kCalendarBox(24, 64, 300, 170);
const QRect kForecastBox(380, 64, 496, 170);
const QRect kPointsBox(24, 280, 420, 300);
const QRect kAverageBox(456, 280, 420, 300);
// Six lines match the six colours below and, at two legend entries a line, need three legend
// lines, which still fit under the plot.
constexpr std::size_t kMaxLessonLines = 6;
const QColor kInk(0x22, 0x38, 0x4F);
const QColor kGrid(0xD8, 0xDE, 0xE6);
const QColor kBar(0x3A, 0x7B, 0xD5);
// Picked by a line's position in series_, not by lesson id, so a lesson may change colour when the
// set of lines changes.
const QColor kLineColours[] = {QColor(0xD9, 0x48, 0x2B), QColor(0x2B, 0x7B, 0xD9), QColor(0x2E, 0x9E, 0x4F),
                               QColor(0x9C, 0x4F, 0xC7), QColor(0xE0, 0x9A, 0x12), QColor(0x12, 0xA5, 0xA5)};

// A designed face with its Latin family first, as the screens draw text.
QFont faceFont(const QString& designed, int pixels) {
    QFont f(designed);
    f.setFamilies(fontFamiliesFor(designed));
    f.setPixelSize(pixels);
    return f;
}
QFont songFont(int pixels) { return faceFont(QStringLiteral("宋体"), pixels); }
QFont heiFont(int pixels) { return faceFont(QStringLiteral("黑体"), pixels); }

// Month and day without padding or year, e.g. "3-7" for 7 March.
QString dayText(std::int32_t day) {
    int y = 0, m = 0, d = 0;
    decodeDate(day, y, m, d);
    return QStringLiteral("%1-%2").arg(m).arg(d);
}
}  // namespace

StatisticsView::StatisticsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StatisticsView"));
    setFixedSize(kWidth, kHeight);
    // paintEvent fills the whole rectangle with white itself, so Qt need not paint a background
    // first.
    setAutoFillBackground(false);
}

void StatisticsView::setData(const ClientModel& model) {
    const ReviewDeck& deck = model.review.deck();
    // Read once, so calendar and forecast are computed from the same moment and cannot disagree
    // about today around midnight.
    const DateTime now = model.review.now();
    calendar_ = studyCalendar(deck, now);
    forecast_ = reviewForecast(deck, now);
    series_ = lessonSeries(deck, kMaxLessonLines);
    titles_.clear();
    for (const LessonTableEntry& e : model.library.lessons) {
        // The English title stands in when the Chinese one is empty. If both are empty, empty text
        // is stored, which the legend treats like a missing title.
        std::string title = e.record.chineseTitle.empty() ? e.record.englishTitle : e.record.chineseTitle;
        titles_[e.record.lessonId] = QString::fromStdString(gbkToUtf8(title));
    }
    update();
}

// Grey for level 0, then light to dark green up to 4. Other levels are clamped to the nearest end,
// which keeps the array index valid.
QColor StatisticsView::heatColour(int level) {
    static const QColor colours[] = {QColor(0xE6, 0xEA, 0xEF), QColor(0xC6, 0xE4, 0x8B), QColor(0x7B, 0xC9, 0x6F),
                                     QColor(0x23, 0x9A, 0x3B), QColor(0x19, 0x61, 0x27)};
    return colours[std::clamp(level, 0, 4)];
}

// The 28 and 30 pixels leave room for the weekday labels and the heading. Column 2, row 3 starts
// at x = 24 + 28 + 36 = 88 and y = 64 + 30 + 54 = 148.
QRect StatisticsView::dayCell(int index) const {
    const int x = kCalendarBox.left() + 28 + StudyCalendar::column(index) * (kCell + kCellGap);
    const int y = kCalendarBox.top() + 30 + StudyCalendar::row(index) * (kCell + kCellGap);
    return QRect(x, y, kCell, kCell);
}

void StatisticsView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Cells, bars and frames get hard pixel edges; paintSeries turns smoothing on for its curves
    // and must turn it off again.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(rect(), Qt::white);
    p.setPen(kInk);
    p.setFont(heiFont(20));
    p.drawText(QRect(24, 12, 400, 32), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("学习统计"));
    p.setFont(songFont(14));
    p.drawText(QRect(200, 12, kWidth - 224, 32), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("近 12 周学习 %1 天，共 %2 分钟")
                   .arg(calendar_.daysStudied)
                   .arg(static_cast<int>(std::lround(calendar_.totalMinutes))));
    paintCalendar(p);
    paintForecast(p);
    paintSeries(p, kPointsBox, QStringLiteral("各课积分"), false);
    paintSeries(p, kAverageBox, QStringLiteral("各课录音平均分"), true);
}

void StatisticsView::paintCalendar(QPainter& p) const {
    p.setPen(kInk);
    p.setFont(songFont(14));
    p.drawText(QRect(kCalendarBox.left(), kCalendarBox.top(), kCalendarBox.width(), 22), Qt::AlignLeft,
               QStringLiteral("每天学习分钟数（近 12 周）"));
    p.setFont(songFont(12));
    const char* rows[] = {"一", "", "三", "", "五", "", "日"};
    for (int r = 0; r < 7; ++r) {
        // Indexes 0 to 6 are the first week, so their cells give the label heights.
        const QRect cell = dayCell(r);
        p.drawText(QRect(kCalendarBox.left(), cell.top(), 24, kCell), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(rows[r]));
    }
    for (int i = 0; i < static_cast<int>(calendar_.minutes.size()); ++i) {
        // Days of the last week that are still to come stay blank rather than taking a heat
        // colour.
        if (calendar_.firstDay + i > calendar_.today) break;
        p.fillRect(dayCell(i), heatColour(heatLevel(calendar_.minutes[static_cast<std::size_t>(i)])));
    }
    // The month of the first and the last week under the columns.
    const int bottom = dayCell(6).bottom() + 4;
    p.drawText(QRect(dayCell(0).left(), bottom, 80, 18), Qt::AlignLeft, dayText(calendar_.firstDay));
    // The label is right-aligned to the last week's column, whichever row today falls in.
    p.drawText(QRect(dayCell(7 * (kHeatMapWeeks - 1)).right() - 80, bottom, 80, 18), Qt::AlignRight,
               QStringLiteral("今天"));
    // The legend: less .. more.
    int x = kCalendarBox.left() + 28;
    const int y = bottom + 22;
    p.drawText(QRect(x, y, 24, kCell), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("少"));
    x += 22;
    for (int level = 0; level <= 4; ++level, x += kCell + kCellGap) p.fillRect(QRect(x, y, kCell, kCell), heatColour(level));
    p.drawText(QRect(x + 2, y, 24, kCell), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("多"));
}

void StatisticsView::paintForecast(QPainter& p) const {
    const QRect box = kForecastBox;
    p.setPen(kInk);
    p.setFont(songFont(14));
    p.drawText(QRect(box.left(), box.top(), box.width(), 22), Qt::AlignLeft, QStringLiteral("未来 30 天到期的复习"));
    const QRect plot(box.left() + 30, box.top() + 30, box.width() - 40, box.height() - 60);
    // At least 1, so an empty forecast does not dereference end() and an all-zero one does not
    // divide by zero below.
    const int most = std::max(1, forecast_.empty() ? 1 : *std::max_element(forecast_.begin(), forecast_.end()));
    p.setPen(kGrid);
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.topLeft(), plot.topRight());
    p.setPen(kInk);
    p.setFont(songFont(12));
    p.drawText(QRect(box.left(), plot.top() - 8, 26, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(most));
    p.drawText(QRect(box.left(), plot.bottom() - 8, 26, 16), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
    const int n = std::max<int>(1, static_cast<int>(forecast_.size()));
    // Kept as a double so that rounding does not add up: 456 pixels over 30 days is 15.2 a day,
    // which puts day 20 at 304, where a step of 15 would give 300.
    const double step = double(plot.width()) / n;
    for (int d = 0; d < static_cast<int>(forecast_.size()); ++d) {
        // The busiest day fills the 110 pixel plot; if that day has 8 reviews, a day with 2 gets
        // 27.5, rounded to 28.
        const int h = static_cast<int>(std::lround(double(plot.height()) * forecast_[static_cast<std::size_t>(d)] / most));
        const int x = plot.left() + static_cast<int>(d * step) + 1;
        // QRect::bottom() is the last row inside the rectangle, so the + 1 makes a bar of height h
        // end exactly on the base line.
        if (h > 0) p.fillRect(QRect(x, plot.bottom() - h + 1, std::max(2, static_cast<int>(step) - 3), h), kBar);
    }
    for (int d : {0, 10, 20, 29}) {
        // Marks beyond the forecast are left out; day 0 stays even for an empty one, as n is at
        // least 1.
        if (d >= n) continue;
        const int x = plot.left() + static_cast<int>(d * step);
        p.drawText(QRect(x - 20, plot.bottom() + 4, 60, 16), Qt::AlignLeft,
                   d == 0 ? QStringLiteral("今天") : QStringLiteral("+%1天").arg(d));
    }
}

// Draws either lesson chart; averages selects both the plotted field and the scale. Each series
// must hold at least one snapshot, as front() and back() are read unchecked, and its points must
// be in day order for the line to run left to right.
void StatisticsView::paintSeries(QPainter& p, QRect box, const QString& title, bool averages) const {
    p.setPen(kInk);
    p.setFont(songFont(14));
    p.drawText(QRect(box.left(), box.top(), box.width(), 22), Qt::AlignLeft, title);
    const QRect plot(box.left() + 40, box.top() + 30, box.width() - 50, box.height() - 120);
    p.setPen(kGrid);
    p.drawRect(plot);
    if (series_.empty()) {
        p.setPen(kInk);
        p.setFont(songFont(12));
        p.drawText(plot, Qt::AlignCenter, QStringLiteral("还没有记录"));
        return;
    }
    // Starting last at today carries the axis to the current day even when the newest change is
    // older. The loop then widens the range over all lessons, so they share one time axis.
    std::int32_t first = series_.front().points.front().day, last = calendar_.today;
    // Averages use a fixed scale to 120. Points grow from 1, so all-zero values still leave a
    // usable divisor.
    int top = averages ? 120 : 1;
    for (const LessonSeries& s : series_)
        for (const LessonSnapshot& v : s.points) {
            first = std::min(first, v.day);
            last = std::max(last, v.day);
            if (!averages) top = std::max<int>(top, v.points);
        }
    // At least one day, since first and last coincide when the records began today. Being a
    // double, it also keeps the division in at() from truncating.
    const double span = std::max(1, last - first);
    // In a range of days 100 to 110, day 105 lands halfway across; an average of 60 lands 90
    // pixels above the bottom of the 180 pixel plot.
    auto at = [&](std::int32_t day, int value) {
        return QPointF(plot.left() + (day - first) / span * plot.width(), plot.bottom() - double(value) / top * plot.height());
    };
    p.setPen(kInk);
    p.setFont(songFont(12));
    p.drawText(QRect(box.left(), plot.top() - 8, 36, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(top));
    p.drawText(QRect(box.left(), plot.bottom() - 8, 36, 16), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
    p.drawText(QRect(plot.left(), plot.bottom() + 4, 80, 16), Qt::AlignLeft, dayText(first));
    p.drawText(QRect(plot.right() - 80, plot.bottom() + 4, 80, 16), Qt::AlignRight, dayText(last));
    p.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t k = 0; k < series_.size(); ++k) {
        const QColor colour = kLineColours[k % std::size(kLineColours)];
        QPainterPath path;
        const auto& values = series_[k].points;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const QPointF pt = at(values[i].day, averages ? values[i].averageScore : values[i].points);
            if (i == 0) path.moveTo(pt);
            else path.lineTo(pt);
        }
        // A lesson's values hold until the next change: the line runs on to today.
        path.lineTo(at(last, averages ? values.back().averageScore : values.back().points));
        p.setPen(QPen(colour, 2));
        p.drawPath(path);
        p.setBrush(colour);
        for (const LessonSnapshot& v : values) p.drawEllipse(at(v.day, averages ? v.averageScore : v.points), 3, 3);
        // Left set, the dot brush would fill the next lesson's path as a solid shape.
        p.setBrush(Qt::NoBrush);
        // The legend below the plot, two lessons a line.
        const int lx = plot.left() + static_cast<int>(k % 2) * (plot.width() / 2);
        // Lesson k = 3 goes to the right half of the second line, 26 + 18 = 44 pixels below the
        // plot.
        const int ly = plot.bottom() + 26 + static_cast<int>(k / 2) * 18;
        p.fillRect(QRect(lx, ly + 5, 14, 4), colour);
        p.setPen(kInk);
        const auto title = titles_.find(series_[k].lessonId);
        const QString name = title != titles_.end() && !title->second.isEmpty() ? title->second
                                                                                 : QStringLiteral("课程 %1").arg(series_[k].lessonId);
        p.drawText(QRect(lx + 18, ly, plot.width() / 2 - 20, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(name, Qt::ElideRight, plot.width() / 2 - 20));
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}

// The model is used only during construction and no reference is kept, so an open window goes on
// showing the figures it started with.
StatisticsWindow::StatisticsWindow(const ClientModel& model, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(QStringLiteral("学习统计"));
    view_ = new StatisticsView(this);
    view_->setData(model);
    auto* exportButton = new QPushButton(QStringLiteral("导出 PNG"), this);
    exportButton->setObjectName(QStringLiteral("Button_ExportPng"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("Button_CloseStatistics"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(exportButton);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(view_);
    layout->addLayout(buttons);
    connect(exportButton, &QPushButton::clicked, this, [this] { exportPng(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // exportPng looks up both hooks when it runs, so a replacement set after construction works
    // without reconnecting the button.
    chooseExportFile = [this] {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        return QFileDialog::getSaveFileName(this, QStringLiteral("导出 PNG"), pictures + QStringLiteral("/学习统计.png"),
                                            QStringLiteral("PNG 图片 (*.png)"));
    };
    showMessage = [this](const QString& text) { QMessageBox::warning(this, QStringLiteral("学习统计"), text); };
}

// False covers both a cancelled choice and a failed save, but just the failure shows a message. An
// unset chooseExportFile counts as cancelled.
bool StatisticsWindow::exportPng() {
    QString file = chooseExportFile ? chooseExportFile() : QString();
    if (file.isEmpty()) return false;
    // Another suffix is kept and extended, "chart.jpg" becoming "chart.jpg.png", to match the PNG
    // format forced in save.
    if (!file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) file += QStringLiteral(".png");
    // Painted at the view's own size, whatever the screen's scale.
    QImage image(view_->size(), QImage::Format_RGB32);
    // A new QImage starts with undefined pixels.
    image.fill(Qt::white);
    view_->render(&image);
    if (image.save(file, "PNG")) return true;
    if (showMessage) showMessage(QStringLiteral("无法保存图片：%1").arg(file));
    return false;
}

}  // namespace zelk
