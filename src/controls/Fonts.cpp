/*
 * Maps the font names the program asks for to installed families, once through fontconfig rules
 * and once through Qt's substitution table. installFontSubstitutions drives it: a rules file in
 * the application directory is tried first, the compiled-in text is the fallback, then each table
 * row goes to Qt and the phonetic font is registered. Failures are logged and show in the result
 * instead of stopping the start. fontConfigMatch asks the same current configuration, so its
 * answer reflects the rules only after that call.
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

const std::vector<FontSubstitution>& fontSubstitutions() {
    static const QString ming = QStringLiteral("AR PL UMing CN");
    static const QString kai = QStringLiteral("AR PL UKai CN");
    static const QString hei = QStringLiteral("WenQuanYi Micro Hei");
    // Chinese and Latin spellings of one face need rows of their own, because the lookup goes by
    // the name as text. Each row has a second face for when the first is not installed.
    static const std::vector<FontSubstitution> table = {
        {"Times New Roman", {"Liberation Serif", "DejaVu Serif"}},
        {"Arial", {"Liberation Sans", "DejaVu Sans"}},
        {"Courier New", {"Liberation Mono", "DejaVu Sans Mono"}},
        {"宋体", {ming, hei}},
        {"新宋体", {ming, hei}},
        {"SimSun", {ming, hei}},
        {"NSimSun", {ming, hei}},
        {"仿宋_GB2312", {ming, hei}},
        {"仿宋", {ming, hei}},
        {"FangSong", {ming, hei}},
        {"FangSong_GB2312", {ming, hei}},
        {"楷体_GB2312", {kai, ming}},
        {"楷体", {kai, ming}},
        {"KaiTi", {kai, ming}},
        {"KaiTi_GB2312", {kai, ming}},
        {"黑体", {hei, ming}},
        {"SimHei", {hei, ming}},
        {"幼圆", {hei, ming}},
        {"YouYuan", {hei, ming}},
        {"隶书", {hei, ming}},
        {"LiSu", {hei, ming}},
        {"微软雅黑", {hei, ming}},
        {"Microsoft YaHei", {hei, ming}},
    };
    return table;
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
            // A file that exists but does not parse is only logged; control then falls through to
            // the built-in text below.
            if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(local.c_str()), FcTrue)) return true;
            logWarning("font aliases: cannot read ", local.filename().string(), ", using the built-in set");
        }
    }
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
            if (result.phoneticFontId < 0) logWarning("StPhonet.TTF is not a usable font file");
        }
    }
    return result;
}

QString fontConfigMatch(const QString& family) {
    FcPattern* pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    // The alias rules act on the pattern here, so this must come before the match. A null config
    // means the current one, which loadFontConfigRules adds to.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &res);
    QString found;
    FcChar8* value = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
        found = QString::fromUtf8(reinterpret_cast<const char*>(value));
    // value points into match, so found has to copy the text before the pattern is destroyed.
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace zelk
