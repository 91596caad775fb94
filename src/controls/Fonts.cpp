/*
 * Maps the font names of the design to installed families and registers this with both fontconfig
 * and Qt. installFontSubstitutions loads the fontconfig rules first, then gives Qt the table from
 * fontSubstitutions, then adds the phonetic font if its file is present. A step that fails is
 * logged and the rest still run, with the outcome returned in FontSetupResult. fontFamiliesFor
 * reads the same table, while fontConfigMatch asks fontconfig directly what it would choose.
 */
#include "controls/Fonts.h"

#include "common/AppDir.h"
#include "common/Log.h"
#include "ZelkFontsConf.h"  // generated from zelk-fonts.conf

#include <QFont>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace zelk {

namespace {

// Each stand-in face is a Latin family and a Chinese one. Every Latin family
// appears in one face only: Qt caches a font's fallback faces under its first
// family, so a Latin family shared by two faces would give both the Chinese
// family of whichever was drawn first.
struct Face {
    QString latin;
    QString chinese;
};
const Face kSong{QStringLiteral("Liberation Serif"), QStringLiteral("Noto Serif CJK SC")};
const Face kHei{QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans CJK SC")};
const Face kKai{QStringLiteral("Charis SIL"), QStringLiteral("AR PL UKai CN")};
const Face kMono{QStringLiteral("Liberation Mono"), QStringLiteral("Noto Sans Mono CJK SC")};

}  // namespace

// Built at the first call and kept, so the returned reference stays valid. The lambda reads the
// QString faces above, so the first call must not come from a static initialiser elsewhere that
// may run before them.
const std::vector<FontSubstitution>& fontSubstitutions() {
    static const std::vector<FontSubstitution> table = [] {
        const std::pair<const char*, const Face*> designed[] = {
            {"Times New Roman", &kSong}, {"Arial", &kHei},        {"Courier New", &kMono},
            {"宋体", &kSong},            {"新宋体", &kSong},      {"SimSun", &kSong},
            {"NSimSun", &kSong},         {"仿宋_GB2312", &kSong}, {"仿宋", &kSong},
            {"FangSong", &kSong},        {"FangSong_GB2312", &kSong},
            {"楷体_GB2312", &kKai},      {"楷体", &kKai},         {"KaiTi", &kKai},
            {"KaiTi_GB2312", &kKai},     {"黑体", &kHei},         {"SimHei", &kHei},
            {"幼圆", &kHei},             {"YouYuan", &kHei},      {"隶书", &kHei},
            {"LiSu", &kHei},             {"微软雅黑", &kHei},     {"Microsoft YaHei", &kHei},
        };
        std::vector<FontSubstitution> t;
        // The Latin family goes first: Qt tries families in order, so Chinese characters it lacks
        // are taken from the second.
        for (const auto& [name, face] : designed) t.push_back({QString::fromUtf8(name), {face->latin, face->chinese}});
        return t;
    }();
    return table;
}

QStringList fontFamiliesFor(const QString& designed) {
    for (const auto& s : fontSubstitutions())
        if (s.designed.compare(designed, Qt::CaseInsensitive) == 0) return s.installed;
    // A name outside the table stands for itself, so the caller gets a list that is never empty.
    return {designed};
}

const char* builtInFontConfig() { return kZelkFontsConf; }

namespace {

bool loadFontConfigRules(const fs::path& appDir) {
    FcConfig* config = FcConfigGetCurrent();
    if (!config) return false;
    std::error_code ec;
    if (!appDir.empty()) {
        const fs::path local = AppDir(appDir).path("zelk-fonts.conf");
        if (fs::is_regular_file(local, ec)) {
            // A file beside the program replaces the built-in rules when it loads; if it cannot be
            // parsed, the built-in ones are used after all.
            if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(local.c_str()), FcTrue)) return true;
            logWarning("font aliases: cannot read ", local.filename().string(), ", using the built-in set");
        }
    }
    // FcTrue makes fontconfig report a configuration it cannot parse.
    return FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kZelkFontsConf), FcTrue);
}

}  // namespace

FontSetupResult installFontSubstitutions(const fs::path& appDir) {
    FontSetupResult result;
    result.fontConfigLoaded = loadFontConfigRules(appDir);
    if (!result.fontConfigLoaded) logWarning("font aliases could not be added to fontconfig");
    for (const auto& s : fontSubstitutions()) QFont::insertSubstitutions(s.designed, s.installed);

    if (!appDir.empty()) {
        std::error_code ec;
        const fs::path phonetic = AppDir(appDir).path("StPhonet.TTF");
        if (fs::is_regular_file(phonetic, ec)) {
            result.phoneticFontId = QFontDatabase::addApplicationFont(QString::fromStdString(phonetic.string()));
            // addApplicationFont returns -1 when the file cannot be loaded; otherwise the id stays
            // in the result.
            if (result.phoneticFontId < 0) logWarning("StPhonet.TTF is not a usable font file");
        }
    }
    return result;
}

QString fontConfigMatch(const QString& family) {
    FcPattern* pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    // Both substitution steps must run before FcFontMatch: the first applies the configured
    // aliases, the second fills in what the pattern leaves unset. A null config means the current
    // one, to which loadFontConfigRules added its rules.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &res);
    QString found;
    FcChar8* value = nullptr;
    // value points into match, so the text is copied into found before match is destroyed. Without
    // a match the result is an empty string.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
        found = QString::fromUtf8(reinterpret_cast<const char*>(value));
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

QFont designFont(const char* family, int pixels, bool bold) {
    QFont f(QString::fromUtf8(family));
    // A size in pixels, unlike one in points, does not depend on the screen's DPI.
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

}  // namespace zelk
