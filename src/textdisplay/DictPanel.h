#pragma once
// PanelDict: the small floating panel that shows a dictionary entry, the
// nearby headwords of a word that is not in the dictionary, or the meaning of
// an annotated phrase of the lesson text.
//
// Embedding: make one DictPanel as a child of the main window (the "form"),
// hand it the dictionary, and let the subtitle panes (or any screen) call
// lookupAt / showAnnotationAt with a point in the form's coordinates. Any
// click elsewhere should call hide().
//
// Dictionary mode paints the entry's lines in "宋体" 19 px; a line "/.../"
// holds an X-SAMPA transcription and is drawn as IPA.
#include <QFrame>
#include <memory>
#include <string>
#include <string_view>

#include "dictionary/Dictionary.h"
#include "textdisplay/TextMetrics.h"

class QLabel;
class QListWidget;
class QToolButton;

namespace zelk {

class DictTextBox;

inline constexpr int kDictPanelWidth = 240, kDictPanelHeight = 130;
inline constexpr int kDictBoxWidth = 220, kDictBoxHeight = 100;
inline constexpr int kDictListWidth = 225, kDictListHeight = 90;
inline constexpr int kDictListItemHeight = 11;
inline constexpr int kDictPanelGap = 8;  // from the clicked point to the panel's corner

class DictPanel : public QFrame {
    Q_OBJECT
public:
    // The dictionary may be null (no lookups) and must outlive the panel.
    explicit DictPanel(Dictionary* dictionary, QWidget* form);
    ~DictPanel() override;

    void setDictionary(Dictionary* dictionary) { dictionary_ = dictionary; }
    Dictionary* dictionary() const { return dictionary_; }

    // Right click on a word: looks it up; unless there is no index the
    // panel is placed beside the point and shows the entry or the nearby
    // list. Returns the lookup result (0, 1, 10; 10 also without a dictionary).
    int lookupAt(std::string_view word, QPoint formPoint);
    // Right click on an annotated phrase: annotation index k (1-based) with its meaning (GBK).
    void showAnnotationAt(int index, std::string meaningGbk, QPoint formPoint);

    // The panel's left edge at x + 8 (moved left to stay inside the form),
    // its top at y + 8 (moved up to stay inside the form).
    void placeAt(QPoint formPoint);
    // Show lookup result: 0 the current entry, anything else the nearby list.
    void showLookupResult(int result);
    // The learner picked nearby entry i (0-based).
    void chooseNearby(int i);
    void scrollDown();
    void scrollUp();

    int scrollOffset() const { return offset_; }
    int annotationIndex() const { return annotation_; }
    QLabel* label() const { return label_; }
    QWidget* textBox() const;
    QListWidget* nearbyList() const { return list_; }
    QToolButton* upArrow() const { return up_; }
    QToolButton* downArrow() const { return down_; }

    // Draws (painter non-null) or only measures the text box; returns the
    // arrow states the text gives. Used by the text box's paint event.
    struct TextWalk {
        bool up = false, down = false;
        bool noLibrary = false;
    };
    TextWalk walkText(QPainter* painter) const;

private:
    void refreshText();

    Dictionary* dictionary_ = nullptr;
    QLabel* label_ = nullptr;
    DictTextBox* box_ = nullptr;
    QListWidget* list_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    std::unique_ptr<TextMetrics> metrics_;
    int offset_ = 0;      // pixels, 0 or negative
    int annotation_ = 0;  // 0 dictionary mode
    std::string annotationText_;
};

}  // namespace zelk
