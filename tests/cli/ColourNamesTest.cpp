// The colour names lumenstra-cli takes are Qt Gui's: the table written at build
// time and the CLI's parse agree with QColor for every name.
#include "cli/ColourNames.h"
#include "cli/EffectCommands.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// 0xRRGGBB as the CLI keeps colours, 0x00BBGGRR.
effects::Colour cliColour(std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

TEST(ColourNames, EveryNameQtKnowsParsesToQtsColourInAnyCase) {
    int names = 0;
    for (const QString& name : QColor::colorNames()) {
        const QColor colour = QColor::fromString(name);
        if (colour.alpha() != 255) continue;  // "transparent" is no colour for a controller
        ++names;
        const std::uint32_t rgb = colour.rgb() & 0xFFFFFF;
        EXPECT_EQ(cli::parseColour(name.toStdString()), cliColour(rgb)) << name.toStdString();
        EXPECT_EQ(cli::parseColour(name.toUpper().toStdString()), cliColour(rgb)) << name.toStdString();
    }
    EXPECT_GE(names, 147);
    EXPECT_FALSE(cli::parseColour("transparent"));
}

TEST(ColourNames, TheTableIsSortedAndHoldsQtsValuesAndOnlyNamesBeyondQt) {
    const std::span<const cli::ColourName> table = cli::colourNames();
    ASSERT_FALSE(table.empty());
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](const cli::ColourName& a, const cli::ColourName& b) {
        return std::string(a.name) < b.name;
    }));
    for (const cli::ColourName& entry : table) {
        const QString name = QString::fromLatin1(entry.name);
        if (QColor::isValidColorName(name))
            EXPECT_EQ(QColor::fromString(name).rgb() & 0xFFFFFF, entry.rgb) << entry.name;
        else  // CSS Color 4's addition, older than some Qt releases
            EXPECT_EQ(std::string(entry.name), "rebeccapurple");
    }
    const auto rebeccapurple = std::find_if(table.begin(), table.end(), [](const cli::ColourName& entry) {
        return std::string(entry.name) == "rebeccapurple";
    });
    ASSERT_NE(rebeccapurple, table.end());
    EXPECT_EQ(rebeccapurple->rgb, 0x663399u);
}

}  // namespace
