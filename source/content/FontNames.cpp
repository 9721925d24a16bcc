#include "FontNames.h"

#include <QStringList>
#include <algorithm>

#include "Numbers.h"

namespace {

// Noto CJK carries Latin letters too, so the CJK faces need no Latin fallback of their own. No
// brush-script (Kai) face is installed; the serif face is the closest.
struct TFaceSubstitute {
    const char* Face;
    const char* Substitutes;
};

const TFaceSubstitute kSubstitutes[] = {
    {"宋体", "Noto Serif CJK SC,DejaVu Serif"},
    {"新宋体", "Noto Serif CJK SC,DejaVu Serif"},
    {"SimSun", "Noto Serif CJK SC,DejaVu Serif"},
    {"NSimSun", "Noto Serif CJK SC,DejaVu Serif"},
    {"仿宋", "Noto Serif CJK SC,DejaVu Serif"},
    {"FangSong", "Noto Serif CJK SC,DejaVu Serif"},
    {"楷体", "Noto Serif CJK SC,DejaVu Serif"},
    {"KaiTi", "Noto Serif CJK SC,DejaVu Serif"},
    {"黑体", "Noto Sans CJK SC,DejaVu Sans"},
    {"SimHei", "Noto Sans CJK SC,DejaVu Sans"},
    {"微软雅黑", "Noto Sans CJK SC,DejaVu Sans"},
    {"Microsoft YaHei", "Noto Sans CJK SC,DejaVu Sans"},
    {"幼圆", "Noto Sans CJK SC,DejaVu Sans"},
    {"隶书", "Noto Serif CJK SC,DejaVu Serif"},
    {"Tahoma", "DejaVu Sans,Noto Sans CJK SC"},
    {"Arial", "DejaVu Sans,Noto Sans CJK SC"},
    {"MS Sans Serif", "DejaVu Sans,Noto Sans CJK SC"},
    {"Times New Roman", "DejaVu Serif,Noto Serif CJK SC"},
    {"Courier New", "DejaVu Sans Mono,Noto Sans Mono CJK SC"},
};

}  // namespace

void InstallFontSubstitutes()
{
    for (const auto& s : kSubstitutes) {
        const QString face = QString::fromUtf8(s.Face);
        // insertSubstitutions appends, so a second call must not stack the list twice.
        QFont::removeSubstitutions(face);
        QFont::insertSubstitutions(face, QString::fromUtf8(s.Substitutes).split(QLatin1Char(',')));
    }
}

QFont StoredFont(const QString& face, int32_t points, uint8_t style, bool antialiased)
{
    QFont font(face);
    // Stored sizes are Windows points; a negative size is a height in pixels. Size 0 asks for the
    // system's default size, 9 points.
    // Sizes come from files and remote quick texts: glyphs beyond kMaxPixels would only cost
    // memory, no LED wall is that tall.
    constexpr int32_t kDefaultPixels = 12;
    constexpr int32_t kMaxPixels = 2048;
    int64_t pixels = points >= 0 ? glimora::MulDiv(points, 96, 72) : -static_cast<int64_t>(points);
    if (pixels <= 0)
        pixels = kDefaultPixels;
    font.setPixelSize(static_cast<int>(std::min<int64_t>(pixels, kMaxPixels)));
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
    font.setStyleStrategy(antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}
