#include <gtest/gtest.h>

#include <QColor>
#include <QtGlobal>

#include <string>
#include <vector>

#include "Kit/ColorHelpers.h"

namespace corvanta {
namespace {

// Qt's warnings while a scope runs.
class WarningCapture {
public:
    WarningCapture() { previous_ = qInstallMessageHandler(&WarningCapture::handle); }
    ~WarningCapture() { qInstallMessageHandler(previous_); }
    static std::vector<std::string>& messages() {
        static std::vector<std::string> captured;
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        messages().push_back(message.toStdString());
    }
    QtMessageHandler previous_;
};

const QColor kColours[] = {QColor(10, 20, 30), QColor(10, 20, 30, 200), QColor(255, 255, 255, 1),
                           QColor::fromRgbF(0.35f, 0.9f, 0.7f, 0.42f), QColor(0, 0, 0, 0)};
const double kFractions[] = {0, 0.06, 0.12, 0.2 + 0.15 * 0.37, 0.28, 1.0 / 3, 0.5, 0.85, 0.95, 1};

// The arithmetic of the copies the helpers replace, in range: the opacity multiplied (the kit's,
// the HUD's, the island theme's, the tour's) or set (the hotkey toast's, the history's).
QColor multiplied(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}
QColor set(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

TEST(ColorHelpersTest, WithOpacityMultipliesAndWithAlphaSetsExactlyAsTheCopiesDid) {
    for (const QColor& colour : kColours) {
        for (const double fraction : kFractions) {
            EXPECT_EQ(withOpacity(colour, fraction), multiplied(colour, fraction))
                << colour.name(QColor::HexArgb).toStdString() << " × " << fraction;
            EXPECT_EQ(withAlpha(colour, fraction), set(colour, fraction))
                << colour.name(QColor::HexArgb).toStdString() << " = " << fraction;
            // The colour itself is kept.
            EXPECT_EQ(withOpacity(colour, fraction).rgb(), colour.rgb());
            EXPECT_EQ(withAlpha(colour, fraction).rgb(), colour.rgb());
        }
    }
    EXPECT_EQ(withOpacity(QColor(10, 20, 30, 200), 0.5).alpha(), 100);
    EXPECT_EQ(withAlpha(QColor(10, 20, 30, 200), 0.5).alpha(), 128);  // its own 200 does not count
}

TEST(ColorHelpersTest, OpacitiesOutOfRangeAreClampedWithoutQtsWarning) {
    WarningCapture capture;
    WarningCapture::messages().clear();
    const QColor half(10, 20, 30, 128);
    EXPECT_EQ(withOpacity(half, 3).alpha(), 255);
    EXPECT_EQ(withOpacity(half, -1).alpha(), 0);
    EXPECT_EQ(withAlpha(half, 1.5).alpha(), 255);
    EXPECT_EQ(withAlpha(half, -0.2).alpha(), 0);
    EXPECT_TRUE(WarningCapture::messages().empty()) << WarningCapture::messages().front();
}

TEST(ColorHelpersTest, MixedColorGoesTheWayFromOneColourToTheOther) {
    EXPECT_EQ(mixedColor(QColor(0, 0, 0, 0), QColor(255, 255, 255, 255), 0.5).alpha(), 128);
    EXPECT_EQ(mixedColor(QColor(10, 20, 30), QColor(200, 100, 0), 0), QColor(10, 20, 30));
    EXPECT_EQ(mixedColor(QColor(10, 20, 30), QColor(200, 100, 0), 1), QColor(200, 100, 0));
}

}  // namespace
}  // namespace corvanta
