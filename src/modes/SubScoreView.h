#pragma once
// The three sub-scores of the last scored take (语调, 节奏, 流利, each with
// its best and, when low, its hint), one row each, as the screens that score
// sentences show them under or beside their score.
#include <QLabel>
#include <QString>

#include <vector>

#include "modes/TakeProsody.h"

namespace zelk {

class ModeEngine;

class SubScoreView : public QLabel {
    Q_OBJECT
public:
    SubScoreView(QWidget* parent, const QString& objectName);
    // The engine's last take with the best kept for its sentence; hidden when
    // the take was not analysed. caption (may be empty) leads the first row.
    void showTake(ModeEngine& engine, const QString& caption = {});
    void clearTake();

    // The rows as rich text.
    static QString text(const std::vector<SubScoreRow>& rows, const QString& caption = {});
};

}  // namespace zelk
