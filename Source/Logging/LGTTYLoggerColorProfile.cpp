/*
 * Builds the escape sequences for one console colour rule. Two tables, for 16 and for 256 colours,
 * are built on first use; each holds a foreground code, a background code and a reference RGB
 * colour per terminal colour. codeIndexForColor picks the nearest reference, and the constructor
 * turns that index into full sequences behind the escape introducer. Xcode mode skips the tables
 * and writes the colour's own bytes into the sequence. colorModeFromEnvironment decides which path
 * a logger takes.
 */
#include "Logging/LGTTYLoggerColorProfile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr char kEscape = 27;
constexpr int kFirst256Code = 16;
// 240 entries cover codes 16 to 255; codes 0 to 15 come from the 16-colour table.
constexpr int k256TableSize = 240;
// The nearest-colour search starts above any distance in the unit cube.
constexpr double kStartDistance = 100.0;

struct ColorTable
{
    std::vector<QByteArray> foreground;
    std::vector<QByteArray> background;
    std::vector<LGColor> reference;
};

// Entries 0 to 7 give codes 30 to 37 (foreground) and 40 to 47 (background). Entries 8 to 15 reuse
// the same codes behind the prefix "1;", so entry 9 gives "1;31m" and "1;41m".
ColorTable make16()
{
    static const int rgb[16][3] = {{0, 0, 0},       {194, 54, 33},   {37, 188, 36},   {173, 173, 39},
                                   {73, 46, 225},   {211, 56, 211},  {51, 187, 200},  {203, 204, 205},
                                   {129, 131, 131}, {252, 57, 31},   {49, 231, 34},   {234, 236, 35},
                                   {88, 51, 255},   {249, 53, 248},  {20, 240, 240},  {233, 235, 235}};
    ColorTable table;
    for (int i = 0; i < 16; ++i) {
        const QByteArray bold = i < 8 ? QByteArray() : QByteArray("1;");
        table.foreground.push_back(bold + QByteArray::number(30 + i % 8) + 'm');
        table.background.push_back(bold + QByteArray::number(40 + i % 8) + 'm');
        table.reference.push_back(LGColor::fromBytes(rgb[i][0], rgb[i][1], rgb[i][2]));
    }
    return table;
}

// Terminal colours 16 to 231 are a 6x6x6 cube, 232 to 255 a grey ramp; the first entry is the dark grey
// that terminals actually show for it.
LGColor reference256(int number)
{
    if (number == kFirst256Code)
        return LGColor::fromBytes(47, 49, 49);
    // The greys step by 10 from 8: code 232 gives 8 and code 255 gives 238.
    if (number >= 232) {
        const int grey = 8 + 10 * (number - 232);
        return LGColor::fromBytes(grey, grey, grey);
    }
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    // The cube offset splits into base-6 digits for red, green and blue. Code 196 is offset 180 =
    // 5*36 + 0*6 + 0, which gives levels 255, 0, 0.
    const int cube = number - kFirst256Code;
    return LGColor::fromBytes(levels[cube / 36], levels[cube / 6 % 6], levels[cube % 6]);
}

ColorTable make256()
{
    ColorTable table;
    for (int i = 0; i < k256TableSize; ++i) {
        const int number = i + kFirst256Code;
        table.foreground.push_back("38;5;" + QByteArray::number(number) + 'm');
        table.background.push_back("48;5;" + QByteArray::number(number) + 'm');
        table.reference.push_back(reference256(number));
    }
    return table;
}

// Each table is a function-local static, built once on first use. Every mode other than
// Terminal256 gets the 16-colour table.
const ColorTable &tableFor(LGColorMode mode)
{
    static const ColorTable table16 = make16();
    static const ColorTable table256 = make256();
    return mode == LGColorMode::Terminal256 ? table256 : table16;
}

quint8 toByte(double component)
{
    return quint8(std::clamp(component, 0.0, 1.0) * 255);
}

} // namespace

LGColorMode LGTTYLoggerColorProfile::colorModeFromEnvironment()
{
    // This is checked before TERM, so it wins whatever TERM says.
    if (qgetenv("XcodeColors") == "YES")
        return LGColorMode::Xcode;
    const QString term = QString::fromLocal8Bit(qgetenv("TERM"));
    // TERM "xterm" gives None, "xterm-color" gives Terminal16 and "xterm-256color" gives
    // Terminal256.
    if (!term.contains(QLatin1String("color"), Qt::CaseInsensitive))
        return LGColorMode::None;
    return term.contains(QLatin1String("256"), Qt::CaseInsensitive) ? LGColorMode::Terminal256
                                                                      : LGColorMode::Terminal16;
}

int LGTTYLoggerColorProfile::codeIndexForColor(const LGColor &color, LGColorMode mode)
{
    const ColorTable &table = tableFor(mode);
    // Components run from 0 to 1, so no distance exceeds sqrt(3) and the first entry always
    // becomes the first best. Because the comparison is a strict <, a tie keeps the earlier index.
    double best = kStartDistance;
    int index = 0;
    for (int i = 0; i < int(table.reference.size()); ++i) {
        const LGColor &ref = table.reference[i];
        const double distance = std::sqrt(std::pow(ref.red - color.red, 2) + std::pow(ref.green - color.green, 2)
                                          + std::pow(ref.blue - color.blue, 2));
        if (distance < best) {
            best = distance;
            index = i;
        }
    }
    return index;
}

LGTTYLoggerColorProfile::LGTTYLoggerColorProfile(std::optional<LGColor> foreground,
                                                 std::optional<LGColor> background, qint32 mask, qint32 context,
                                                 LGColorMode mode)
    : mask(mask)
    , context(context)
{
    // The bytes feed description() and the Xcode sequences. An absent colour leaves its bytes at 0
    // and its code index at -1.
    if (foreground) {
        fg_r = toByte(foreground->red);
        fg_g = toByte(foreground->green);
        fg_b = toByte(foreground->blue);
    }
    if (background) {
        bg_r = toByte(background->red);
        bg_g = toByte(background->green);
        bg_b = toByte(background->blue);
    }
    const QByteArray introducer = QByteArray(1, kEscape) + '[';
    switch (mode) {
    case LGColorMode::Terminal16:
    case LGColorMode::Terminal256: {
        const ColorTable &table = tableFor(mode);
        if (foreground) {
            fgCodeIndex = codeIndexForColor(*foreground, mode);
            fgCodeRaw = table.foreground[fgCodeIndex];
            fgCode = introducer + fgCodeRaw;
        }
        if (background) {
            bgCodeIndex = codeIndexForColor(*background, mode);
            bgCodeRaw = table.background[bgCodeIndex];
            bgCode = introducer + bgCodeRaw;
        }
        // The reset sequence is set even when neither colour is given.
        resetCode = introducer + "0m";
        break;
    }
    case LGColorMode::Xcode:
        if (foreground)
            fgCode = introducer + QString::asprintf("fg%u,%u,%u;", fg_r, fg_g, fg_b).toLatin1();
        if (background)
            bgCode = introducer + QString::asprintf("bg%u,%u,%u;", bg_r, bg_g, bg_b).toLatin1();
        resetCode = introducer + ';';
        break;
    // Every sequence stays empty, including the reset.
    case LGColorMode::None:
        break;
    }
}

QString LGTTYLoggerColorProfile::description() const
{
    // The raw codes are empty in Xcode and None modes, so they print blank there.
    return QString::asprintf("<LGTTYLoggerColorProfile: %p mask:%i ctxt:%i fg:%u,%u,%u bg:%u,%u,%u fgCode:%s bgCode:%s>",
                             static_cast<const void *>(this), mask, context, fg_r, fg_g, fg_b, bg_r, bg_g, bg_b,
                             fgCodeRaw.constData(), bgCodeRaw.constData());
}
