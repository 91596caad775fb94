#pragma once
// The client's own skin: every picture the screens use is painted here, in
// one look (flat, calm blues and greys, rounded corners, WenQuanYi Micro Hei
// captions). Painting needs only QtGui, so tools can render the same
// pictures (for example the backgrounds of the resource pack) without a window.
//
// Every picture is painted for a device pixel ratio (dpr, the screen's scale):
// the image has ceil(size * dpr) pixels and carries the ratio, so a painter
// draws it at its designed size with every pixel of a scaled screen (text and
// lines stay sharp where Qt would stretch a 1x picture). At 1 the pixels are
// the designed ones. Widgets skinned by the appliers below paint at their own
// devicePixelRatioF(); logicalSize() gives a picture's designed size back.
//
// Buttons are looked up by control name ("Sti_Start_2", "StiButton_1_T"):
// per-screen buttons share one entry for their kind, the rest have their own.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <string_view>
#include <vector>

class QPainter;

namespace zelk {
class SkinButton;
class SkinScrollBar;
}

namespace zelk::skin {

// How a button family uses its five faces (the screens give "lit" different
// meanings: the current screen, a switch that is on, the suggested action).
enum class ButtonStyle {
    Action,   // study-screen commands; lit = the suggested next step (filled blue)
    Toggle,   // switches; lit = on (filled, with a check)
    Tab,      // tool-panel screen buttons; lit = normal, unlit = hover, disabled + lit = current screen
    Segment,  // mode buttons whose active one is disabled: disabled = selected
    Menu,     // start-screen buttons; lit = normal, unlit = hover
    Dialog,   // boxes and dialogs; lit = signed in / default
    Icon,     // small square glyph buttons (close, minimise, help, play test)
    Link,     // text links of the start screen's foot
};

enum class Icon {
    None, Play, Stop, Start, Next, Compare, Replay, Delete, Submit, Answer, Loop, Lead, Music, Auto,
    Speed, Voice, Film, Close, Minimise, Help, Settings, List, Return, Download, Upload, Listen,
    Folder, FolderOpen, Book, Lesson, Words, User, Server, DropDown, Check, Spell, Meaning,
    Phonetic, ZoomIn, ZoomOut, ZoomReset, Mic
};

struct ButtonSpec {
    std::string_view name;  // control name, or the kind prefix of per-screen buttons ("Sti_Start")
    QString caption;
    ButtonStyle style;
    Icon icon;
    QSize size;
    QString litCaption;  // caption of the lit faces when it differs (sign in / sign out)
};

// The five pictures of SkinButton.
enum class Face { Up, Dn, On, Off, Off2 };

// Exact name first (case-insensitive), then the name without a trailing
// "_<screen number>" (Sti_Start_2 -> Sti_Start). nullptr when unknown.
const ButtonSpec* findButtonSpec(std::string_view controlName);
const std::vector<ButtonSpec>& buttonSpecs();

QImage paintButtonFace(const ButtonSpec& look, Face face, qreal dpr = 1);
// Gives the button its five pictures and its caption; false when the name is unknown.
bool applyButtonSkin(SkinButton& button, std::string_view controlName);
void applyButtonSkin(SkinButton& button, const ButtonSpec& look);

// Scroll bars.
enum class ScrollStyle {
    Slider,    // speed, noise, thresholds, sentence progress: 1-pixel arrows, filled track
    Vertical,  // text panes and the book list: arrows, track and thumb
};
struct ScrollPictures {
    QImage arrowUp, arrowDn, arrowUpN, arrowDnN, scroll, scrollC, bar;
};
// trackLength: along size of the track picture (the speed slider's is 151).
ScrollPictures paintScrollPictures(ScrollStyle style, int trackLength, qreal dpr = 1);
void applyScrollSkin(SkinScrollBar& bar, ScrollStyle style, int trackLength);

constexpr int kSpeedTrackLength = 151;    // speed and noise sliders: 153 wide in all
constexpr int kPaneTrackNormal = 298;     // text-pane and book-list bars, normal layout
constexpr int kPaneTrackTall = 460;       // the tall scroll picture
constexpr int kThresholdTrackLength = 301;

// Small pictures of grids, trees, answers and views.
enum class Picture {
    Marked, Unmarked,                                      // book list: chosen for download or not
    StateMissing, StateConverting, StateReady, StateBusy,  // book list state column
    CurrentBookOn, CurrentBookOff,                         // my-books "设为当前图书"
    WordsOwnedOn, WordsOwnedOff,                           // word-list variant of the same column
    TreeFolder, TreeFolderOpen, TreeBook, TreeLesson,      // catalogue tree
    OptionBlank, OptionSelected, OptionRight,              // word meaning options
    AnswerRight, AnswerWrong,                              // right mark (keyed on its top-left pixel) and wrong mark
    UploadListen, UploadSend, UploadStop,                  // upload grid (stop: a preview playing)
    UserName, LoginArrow,                                  // beside the user name box
    ServerIcon, ServerDrop,                                // beside the download path box
    ReturnToList,                                          // screen 1's return picture
    ZoomInUp, ZoomInDn, ZoomOutUp, ZoomOutDn, ZoomResetUp, ZoomResetDn, ZoomPlayUp, ZoomPlayDn,
};
QImage paintPicture(Picture picture, qreal dpr = 1);
const std::vector<Picture>& allPictures();
QString pictureName(Picture picture);

// The separator between the two text panes (ImgScbSep_1, ImgScbSep_6).
QImage paintPaneSeparator(int height, qreal dpr = 1);

// Title picture of a study screen on the score strip (Image_1 ... Image_word);
// mode 1..11, song = the "A" variant of screens 1, 2, 7, 8.
QImage paintScreenTitle(int mode, bool song, qreal dpr = 1);
QString screenTitleText(int mode, bool song);

// Backgrounds, in the order of the resource pack's picture entries.
enum class Background { StartScreen, ToolPanel, StudyScreen, MonitorDialog };
QSize backgroundSize(Background kind, bool tall);
QImage paintBackground(Background kind, bool tall, qreal dpr = 1);
QImage paintScoreStrip(qreal dpr = 1);   // Panel_Score, 595 x 44
QImage paintIntroPicture(qreal dpr = 1); // the intro shown at a first start

// The designed size of a picture painted at a device pixel ratio (of any
// image: a 1x one's is its pixel size).
QSize logicalSize(const QImage& picture);
// The device pixel ratio a painter draws at, for pictures painted inside a
// paint event (1 without a device).
qreal pixelRatioOf(const QPainter& painter);

// The product mark (a blue rounded square with a speech wave): a size x size
// picture for the application icons, and the same drawing as an SVG document.
QImage paintLogo(int size);
QByteArray logoSvg();

// Where the tool-panel background leaves room for its controls (panel coordinates).
struct ToolPanelLayout {
    QRect screenButtons;  // the four rows of screen buttons
    QPoint speedSlider;   // StiScrollbar_Speed
    QPoint noiseSlider;   // StiScrollbar_Noise
    QRect bottomButtons;  // list, settings, upload
};
ToolPanelLayout toolPanelLayout(bool tall);

// Every picture and every button face on one sheet, for people to look at.
QImage paintSkinSheet();

// Colours of the look, for screens that draw around the pictures.
namespace colors {
constexpr unsigned kInk = 0x22384F;       // body text
constexpr unsigned kBlue = 0x2F6FB2;      // accent
constexpr unsigned kBlueDark = 0x22568E;  // pressed accent
constexpr unsigned kBlueLight = 0xDCE9F7; // hover and fills
constexpr unsigned kPaper = 0xF6F8FB;     // panels
constexpr unsigned kLine = 0xB8C7D8;      // outlines
constexpr unsigned kMuted = 0xA3ADB8;     // disabled text
}  // namespace colors

}  // namespace zelk::skin
