// Writes the table of CSS colour names that lumenstra-cli takes, with the
// values Qt Gui gives them, as a C++ source the CLI compiles: the names come
// from QColor while the CLI itself links no Gui library.
// Usage: colournames OUTPUT.cpp
#include "cli/ColourNames.h"
#include "tools/ToolUsage.h"

#include <QColor>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// CSS names newer than some Qt releases (6.4 lacks rebeccapurple): the table
// takes them from here when the Qt it is built with does not know them.
constexpr cli::ColourName kBeyondQt[] = {{"rebeccapurple", 0x663399}};

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> answer = usageAnswer(argc, argv, argc == 2, "usage: colournames OUTPUT.cpp\n"))
        return *answer;
    std::vector<std::pair<std::string, unsigned>> rows;
    for (const QString& name : QColor::colorNames())
        if (const QColor colour = QColor::fromString(name); colour.alpha() == 255)  // not "transparent"
            rows.emplace_back(name.toStdString(), colour.rgb() & 0xFFFFFFu);
    for (const cli::ColourName& added : kBeyondQt)
        if (!QColor::isValidColorName(QString::fromLatin1(added.name))) rows.emplace_back(added.name, added.rgb);
    std::sort(rows.begin(), rows.end());

    std::string text =
        "// Written by tools/colournames from QColor's names; do not edit.\n"
        "#include \"cli/ColourNames.h\"\n\n"
        "namespace cli {\n\n"
        "namespace {\n"
        "constexpr ColourName kTable[] = {\n";
    for (const auto& [name, rgb] : rows) {
        char line[80];
        std::snprintf(line, sizeof line, "    {\"%s\", 0x%06X},\n", name.c_str(), rgb);
        text += line;
    }
    text +=
        "};\n"
        "}  // namespace\n\n"
        "std::span<const ColourName> colourNames() { return kTable; }\n\n"
        "}  // namespace cli\n";

    // Written whole to a side file and renamed, so that a stopped build never leaves half a table.
    const std::string output = argv[1];
    const std::string partial = output + ".part";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        if (!(file << text) || !file.flush()) {
            std::fprintf(stderr, "colournames: cannot write %s\n", partial.c_str());
            return 1;
        }
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "colournames: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
