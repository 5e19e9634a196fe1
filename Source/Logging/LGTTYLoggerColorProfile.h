// One colour rule of the console logger: the flag mask and context (or tag) it applies to and the
// ready escape sequences for its foreground and background. A plain value, used on the logger's queue.
#pragma once

#include <QString>

#include <optional>

// A colour with red, green and blue components from 0 to 1.
struct LGColor
{
    double red = 0;
    double green = 0;
    double blue = 0;
    static LGColor fromBytes(int red, int green, int blue) { return {red / 255.0, green / 255.0, blue / 255.0}; }
};

// How the process's console shows colours, decided once from the environment.
enum class LGColorMode { None, Xcode, Terminal16, Terminal256 };

class LGTTYLoggerColorProfile
{
public:
    static constexpr qint32 kEveryContext = 2147483647;

    LGTTYLoggerColorProfile(std::optional<LGColor> foreground, std::optional<LGColor> background, qint32 mask,
                            qint32 context, LGColorMode mode);

    // The index of the reference colour nearest to the colour (ties go to the lower index).
    static int codeIndexForColor(const LGColor &color, LGColorMode mode);
    // The mode the environment asks for: "XcodeColors"="YES", else a TERM naming "color" (with "256").
    static LGColorMode colorModeFromEnvironment();

    QString description() const;

    qint32 mask;
    qint32 context;
    quint8 fg_r = 0, fg_g = 0, fg_b = 0;
    quint8 bg_r = 0, bg_g = 0, bg_b = 0;
    int fgCodeIndex = -1;
    QByteArray fgCodeRaw;
    int bgCodeIndex = -1;
    QByteArray bgCodeRaw;
    QByteArray fgCode;
    QByteArray bgCode;
    QByteArray resetCode;
};
