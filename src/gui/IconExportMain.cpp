// kestra-iconexport: the program's icon as the files a desktop menu shows,
// made at build time from the same drawing as the window's icon:
//   OUT/<N>x<N>/apps/ID.png for each size given, and OUT/scalable/apps/ID.svg.
#include "gui/AppIconDrawing.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>
#include <cstdlib>

namespace {

// Scales the painter by size / kIconGrid on both axes, so the grid drawing fills the image; for
// example, size 64 on a 32-unit grid makes every unit two pixels.
bool WritePng(const QString& folder, const QString& id, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Starts fully transparent so that anything outside the drawing stays see-through in the PNG.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(double(size) / kestra::gui::kIconGrid, double(size) / kestra::gui::kIconGrid);
    kestra::gui::PaintApplicationIcon(p);
    // Painting must end before saving so that every stroke has reached the image.
    p.end();
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
    // mkpath also succeeds when the folder already exists, so the tool can be rerun; a failure of
    // either step becomes the caller's error.
    return QDir().mkpath(dir) && image.save(dir + QLatin1Char('/') + id + QStringLiteral(".png"));
}

bool WriteSvg(const QString& folder, const QString& id)
{
    const QString dir = folder + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(dir)) return false;
    QSvgGenerator svg;
    svg.setFileName(dir + QLatin1Char('/') + id + QStringLiteral(".svg"));
    // Size and view box both equal the grid, so the SVG uses the drawing's own coordinates and
    // needs no scaling.
    svg.setSize(QSize(kestra::gui::kIconGrid, kestra::gui::kIconGrid));
    svg.setViewBox(QRect(0, 0, kestra::gui::kIconGrid, kestra::gui::kIconGrid));
    svg.setTitle(id);
    QPainter p;
    if (!p.begin(&svg)) return false;
    p.setRenderHint(QPainter::Antialiasing);
    kestra::gui::PaintApplicationIcon(p);
    return p.end();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fputs("Usage: kestra-iconexport OUT ID SIZE...\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen"); // a build machine has no display
    // Built after the environment change because the platform plugin is chosen when the
    // application object is constructed.
    QGuiApplication application(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString id = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        // atoi returns 0 for text that is not a number, which the check below rejects along with
        // negative sizes.
        const int size = std::atoi(argv[i]);
        // The first bad size ends the run with status 1, so no SVG is written after a failed PNG.
        if (size <= 0 || !WritePng(folder, id, size)) {
            std::fprintf(stderr, "kestra-iconexport: cannot write the %s px icon\n", argv[i]);
            return 1;
        }
    }
    if (!WriteSvg(folder, id)) {
        std::fputs("kestra-iconexport: cannot write the scalable icon\n", stderr);
        return 1;
    }
    return 0;
}
