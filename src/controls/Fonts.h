#pragma once
// Font set-up of the client. The screens and lesson files name Windows faces
// ("宋体", "黑体", "楷体_GB2312", "隶书", "幼圆", "仿宋_GB2312", "Times New Roman");
// each is mapped to a Latin family followed by a Chinese one, both from
// Debian's font packages, so that English text takes the Latin family's
// glyphs (a Chinese face's own Latin letters make "l" look like "1") and Qt
// takes every character it lacks from the Chinese family. The mapping is
// given to Qt (QFont::insertSubstitutions, and QFont::setFamilies through
// fontFamiliesFor) and to fontconfig (zelk-fonts.conf, added to the running
// configuration), so that every path to a face gives the same one. Why these
// families: docs/fonts.md.
//
// The app calls installFontSubstitutions(appDir) once, right after the
// QApplication exists and before the first window is made. It also adds
// appDir/StPhonet.TTF (the phonetic face) when that file is there.
#include <QFont>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zelk {

namespace fs = std::filesystem;

struct FontSubstitution {
    QString designed;       // the name the screens ask for
    QStringList installed;  // the Latin family, then the Chinese one
};

// The mapping used by both Qt and the fontconfig file.
const std::vector<FontSubstitution>& fontSubstitutions();

// The families that stand in for a designed name (compared without regard
// to case), Latin first; an unknown name stands for itself.
QStringList fontFamiliesFor(const QString& designed);

// The alias file's text as built into the client; a zelk-fonts.conf beside
// the executable (in appDir) is used instead when present.
const char* builtInFontConfig();

struct FontSetupResult {
    bool fontConfigLoaded = false;  // the alias rules were added to fontconfig
    int phoneticFontId = -1;        // QFontDatabase id of StPhonet.TTF, -1 = none
};

FontSetupResult installFontSubstitutions(const fs::path& appDir);

// A designed face at a pixel size, as the screens draw their captions.
QFont designFont(const char* family, int pixels, bool bold = false);

// The family fontconfig picks for a name (after the aliases), for checks.
QString fontConfigMatch(const QString& family);

}  // namespace zelk
