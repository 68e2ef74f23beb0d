// skingen: draws the default skin (pictures and the three skin documents)
// into a program folder. The 1366x768 and 960x540 sets are the 1920x1080 set
// drawn at a smaller scale, so the three stay consistent.
#include "tools/ToolUsage.h"
#include "tools/skingen/Documents.h"
#include "tools/skingen/Drawing.h"
#include "tools/skingen/Icon.h"
#include "tools/skingen/Layouts.h"
#include "tools/skingen/NimbrelSkin.h"
#include "tools/skingen/Pictures.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace skingen;

int generate(const QString& root) {
    const std::vector<std::string>& sets = skin::resolutionSets();
    const double scales[] = {1.0, 1366.0 / 1920.0, 0.5};
    for (std::size_t set = 0; set < sets.size(); ++set) {
        gScale = scales[set];
        const std::vector<Window> all = windows();
        const QString resFolder = folderPath(root, skin::PictureFolder::Resolution, sets[set]);
        const QString menuFolder = folderPath(root, skin::PictureFolder::Menu, sets[set]);
        QDir().mkpath(menuFolder);
        for (const Window& w : all) {
            if (w.files.empty() || (!w.scaled && set > 0)) continue;
            if (!w.scaled) gScale = 1.0;
            const QString folder = folderPath(root, w.folder, sets[set]);
            QDir().mkpath(folder);
            for (const State s : kStates) {
                QImage picture = windowPicture(w, s);
                if (w.section == "LOADING") decorateBand(picture, 72, s);
                if (w.section == "LOAD_KEYBOARD") {
                    drawLoadingArt(picture, "Reading the cards");
                    decorateBand(picture, 558, s);
                }
                save(picture, folder + QString::fromStdString(w.files + stateName(s) + ".png"));
            }
            if (w.mask) save(maskPicture(w), folder + QString::fromStdString(w.files + "Mask.bmp"));
            gScale = scales[set];
        }
        fixedPictures(resFolder, all[1]);
        compositePictures(resFolder, menuFolder);
        coverPictures(root, sets[set]);
        writeText(resFolder + "Buttons.xml", buttonsDocument(all));
    }
    writeText(root + "/Skins.xml", skinsDocument());
    writeText(root + "/Strings.xml", stringsDocument());
    return gFailed ? 1 : 0;
}

}  // namespace

constexpr char kUsage[] =
    "usage: skingen FOLDER\n  writes the default skin (Skins.xml, Strings.xml, Skins/...) into "
    "FOLDER, the program folder\n"
    "       skingen --nimbrel FOLDER\n  writes the updater window's skin (Layout.xml and its "
    "pictures) into FOLDER\n"
    "       skingen --icon FOLDER\n  writes the application icon into FOLDER/hicolor/ "
    "(scalable SVG and PNG sizes)\n";

int main(int argc, char** argv) {
    const bool nimbrel = argc == 3 && std::string(argv[1]) == "--nimbrel";
    const bool icon = argc == 3 && std::string(argv[1]) == "--icon";
    if (const std::optional<int> answer = usageAnswer(argc, argv, argc == 2 || nimbrel || icon, kUsage)) return *answer;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (nimbrel) return skingen::generateNimbrel(QString::fromLocal8Bit(argv[2]));
    if (icon) return skingen::generateIcon(QString::fromLocal8Bit(argv[2]));
    const QString root = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(root + "/Skins/PopDlg")) {
        std::fprintf(stderr, "skingen: cannot create %s\n", argv[1]);
        return 1;
    }
    return generate(root);
}
