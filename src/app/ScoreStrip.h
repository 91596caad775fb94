#pragma once
// Panel_Score: the strip over the study screens with the screen's title
// picture and the lesson's points and average score.
#include <QImage>
#include <QString>
#include <QWidget>

#include <map>

class QLabel;

namespace zelk {

struct StudyRecord;

class ScoreStrip : public QWidget {
    Q_OBJECT
public:
    explicit ScoreStrip(QWidget* parent);
    // Brings the title picture of the screen to the front (Image_1 ... Image_word).
    void showTitle(int mode, bool song);
    QString currentTitle() const;  // object name of the picture in front
    // LblScore_CurBok and LblScore_Record from the lesson's study record.
    void setScores(const StudyRecord& record);
    // The same as the mode engine words them.
    void setPointsText(const QString& text);
    void setAverageText(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::map<QString, QLabel*> titles_;
    QImage strip_;
    QLabel* points_;
    QLabel* average_;
};

}  // namespace zelk
