/*
 * Draws each toolbar command's icon, and the program icon, in code. PainterFor maps a command id
 * to a drawing routine built from small shape helpers that paint on a 32-unit grid. CommandIcon
 * hands that routine to Draw, which renders it into pixmaps at two scales and collects them in one
 * QIcon. Ids without a drawing yield an empty function and so a null icon. The helpers leave their
 * pen and brush set on the painter, so each drawing sets what it needs before painting.
 */
#include "gui/CommandIcons.h"

#include "app/CommandTable.h"
#include "gui/AppIconDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace kestra::gui {

namespace {

namespace c = app::cmd;
constexpr int kSize = kIconGrid; // drawn on a square grid and scaled

const QColor kInk(0x33, 0x3b, 0x45);
const QColor kPaper(0xfb, 0xfb, 0xfb);
const QColor kBlue(0x2f, 0x6f, 0xb3);
const QColor kGreen(0x2e, 0x9a, 0x48);
const QColor kRed(0xd3, 0x3a, 0x2f);
const QColor kYellow(0xf2, 0xc1, 0x4e);
const QColor kGray(0x8a, 0x93, 0x9c);

using Painter = std::function<void(QPainter&)>;

// Renders the drawing twice, at 32 and 64 pixels, scaling the painter so the grid units fill
// either size. The device pixel ratio tags each pixmap, so Qt picks the 64-pixel one on
// high-density screens.
QIcon Draw(const Painter& paint)
{
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pm(kSize * scale, kSize * scale);
        // Starting from transparent keeps the area outside each drawing see-through.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        paint(p);
        // The painter must be ended before the pixmap is changed or stored.
        p.end();
        pm.setDevicePixelRatio(scale);
        icon.addPixmap(pm);
    }
    return icon;
}

// Draws a page outline with its top-right corner cut off 6 units diagonally, then the two fold
// lines that mark the turned corner.
void Page(QPainter& p, QRectF r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 6, r.top());
    path.lineTo(r.right(), r.top() + 6);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - 6, r.top()), QPointF(r.right() - 6, r.top() + 6));
    p.drawLine(QPointF(r.right() - 6, r.top() + 6), QPointF(r.right(), r.top() + 6));
}

// The lines are 4 units apart, and every second one is 4 units shorter, so three lines in an
// 8-wide rect measure 8, 4 and 8.
void TextLines(QPainter& p, QRectF r, int lines)
{
    p.setPen(QPen(kGray, 1.5));
    for (int i = 0; i < lines; ++i) {
        const double y = r.top() + i * 4;
        p.drawLine(QPointF(r.left(), y), QPointF(r.right() - (i % 2) * 4, y));
    }
}

// The instrument: a probe body with its three receive arms.
void Instrument(QPainter& p, QPointF base, double s = 1.0)
{
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kBlue);
    // Draws a rounded body 8 by 14 units standing on base, topped by a circle of radius 3 centred
    // 17 units above base; s scales both shapes.
    p.drawRoundedRect(QRectF(base.x() - 4 * s, base.y() - 14 * s, 8 * s, 14 * s), 2, 2);
    p.setBrush(kYellow);
    p.drawEllipse(QPointF(base.x(), base.y() - 17 * s), 3 * s, 3 * s);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour)
{
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // The head starts at the tip: the reversed line points back along the shaft, and copies of it
    // turned 35 degrees either way and cut to 6 units form the two barbs.
    const QLineF line(to, from);
    QLineF a = line;
    a.setLength(6);
    a.setAngle(line.angle() + 35);
    QLineF b = line;
    b.setLength(6);
    b.setAngle(line.angle() - 35);
    p.drawLine(a);
    p.drawLine(b);
}

void Cylinder(QPainter& p, QRectF r, const QColor& colour)
{
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(colour);
    // e is the height of the end ellipses. The body runs between their centres and closes at the
    // bottom with the lower half of the bottom ellipse.
    const double e = 5;
    QPainterPath body;
    body.moveTo(r.left(), r.top() + e / 2);
    body.lineTo(r.left(), r.bottom() - e / 2);
    body.arcTo(QRectF(r.left(), r.bottom() - e, r.width(), e), 180, 180);
    body.lineTo(r.right(), r.top() + e / 2);
    p.drawPath(body);
    // The top ellipse is drawn after the body so that its full rim shows over it.
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), e));
}

void Play(QPainter& p, QRectF r, const QColor& colour)
{
    QPolygonF tri;
    // The triangle points right, with its left edge running top to bottom and its tip at the
    // middle of the right edge.
    tri << r.topLeft() << QPointF(r.right(), r.center().y()) << r.bottomLeft();
    // The outline uses a darker shade of the fill colour.
    p.setPen(QPen(colour.darker(130), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPolygon(tri);
}

void Dot(QPainter& p, QPointF centre, double radius, const QColor& colour)
{
    p.setPen(QPen(colour.darker(140), 1.5));
    p.setBrush(colour);
    p.drawEllipse(centre, radius, radius);
}

void Square(QPainter& p, QRectF r, const QColor& colour)
{
    p.setPen(QPen(colour.darker(140), 1.5));
    p.setBrush(colour);
    p.drawRoundedRect(r, 2, 2);
}

// Returns an empty function for any id without a case, and CommandIcon turns that into a null
// icon.
Painter PainterFor(int id)
{
    switch (id) {
    case c::FileNew: return [](QPainter& p) { Page(p, QRectF(7, 3, 18, 26)); };
    case c::FileOpen:
        return [](QPainter& p) {
            p.setPen(QPen(kInk, 1.5));
            p.setBrush(kYellow.darker(110));
            p.drawRect(QRectF(3, 8, 24, 19));
            p.setBrush(kYellow);
            QPolygonF front;
            // The slanted front panel covers the lower part of the back rectangle drawn just
            // before it.
            front << QPointF(7, 13) << QPointF(30, 13) << QPointF(26, 27) << QPointF(3, 27);
            p.drawPolygon(front);
        };
    case c::FileSave:
        return [](QPainter& p) {
            Square(p, QRectF(4, 4, 24, 24), kBlue);
            p.setPen(Qt::NoPen);
            p.setBrush(kPaper);
            p.drawRect(QRectF(9, 5.5, 14, 8));
            p.setBrush(kGray);
            p.drawRect(QRectF(10, 19, 12, 8));
        };
    case c::FilePrint:
        return [](QPainter& p) {
            // Paper is drawn above and below a gray body; the lower page comes last, so it
            // overlaps the body.
            Page(p, QRectF(9, 3, 14, 10));
            p.setPen(QPen(kInk, 1.5));
            p.setBrush(kGray);
            p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);
            Page(p, QRectF(9, 19, 14, 10));
        };
    case c::Connect:
        return [](QPainter& p) {
            Instrument(p, QPointF(8, 29));
            Arrow(p, QPointF(14, 11), QPointF(29, 11), kGreen);
            Arrow(p, QPointF(29, 20), QPointF(14, 20), kGreen);
        };
    case c::TerminalEmulator:
        return [](QPainter& p) {
            p.setPen(QPen(kInk, 1.5));
            p.setBrush(QColor(0x1e, 0x24, 0x2b));
            p.drawRoundedRect(QRectF(3, 5, 26, 22), 3, 3);
            p.setPen(QPen(QColor(0x7c, 0xe3, 0x8b), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF{QPointF(8, 11), QPointF(13, 16), QPointF(8, 21)});
            p.drawLine(QPointF(15, 21), QPointF(23, 21));
        };
    case c::UseExisting:
        return [](QPainter& p) {
            Page(p, QRectF(6, 3, 20, 26));
            TextLines(p, QRectF(10, 11, 12, 14), 4);
            p.setPen(QPen(kBlue, 2));
            p.drawLine(QPointF(10, 8), QPointF(18, 8));
        };
    case c::StartRecorderDeployment:
        return [](QPainter& p) {
            Cylinder(p, QRectF(4, 14, 20, 15), kBlue);
            Arrow(p, QPointF(24, 2), QPointF(24, 14), kGreen);
        };
    case c::StopRecorderDeployment:
        return [](QPainter& p) {
            Cylinder(p, QRectF(4, 14, 20, 15), kBlue);
            Square(p, QRectF(19, 3, 10, 10), kRed);
        };
    case c::RecorderDataRetrieval:
        return [](QPainter& p) {
            Cylinder(p, QRectF(3, 4, 16, 13), kBlue);
            Page(p, QRectF(17, 14, 12, 15));
            Arrow(p, QPointF(11, 19), QPointF(11, 28), kGreen);
        };
    case c::DataConversion:
        return [](QPainter& p) {
            p.setPen(QPen(kInk, 1.5));
            p.setBrush(kGray.lighter(130));
            p.drawRect(QRectF(3, 4, 12, 16));
            p.setPen(QPen(kInk, 1));
            QFont f = p.font();
            f.setPixelSize(7);
            f.setBold(true);
            p.setFont(f);
            // The text is drawn bold at 7 pixels, centred in the left box.
            p.drawText(QRectF(3, 4, 12, 16), Qt::AlignCenter, QStringLiteral("01\n10"));
            Page(p, QRectF(17, 12, 12, 17));
            TextLines(p, QRectF(19, 19, 8, 8), 3);
            Arrow(p, QPointF(8, 23), QPointF(14, 28), kGreen);
        };
    case c::StartDataCollection: return [](QPainter& p) { Play(p, QRectF(8, 5, 18, 22), kGreen); };
    case c::StartWithRecorder:
        return [](QPainter& p) {
            Play(p, QRectF(4, 5, 18, 22), kGreen);
            Dot(p, QPointF(24, 24), 5, kRed);
        };
    case c::StopDataCollection: return [](QPainter& p) { Square(p, QRectF(7, 7, 18, 18), kRed); };
    case c::DiskRecording:
        return [](QPainter& p) {
            p.setPen(QPen(kInk, 1.5));
            p.setBrush(kGray.lighter(120));
            p.drawRoundedRect(QRectF(3, 10, 26, 14), 3, 3);
            Dot(p, QPointF(23, 17), 2.5, kGreen);
            p.setPen(QPen(kInk, 1.5));
            p.drawLine(QPointF(7, 17), QPointF(16, 17));
        };
    case c::StartDiskRecording: return [](QPainter& p) { Dot(p, QPointF(16, 16), 10, kRed); };
    case c::StopDiskRecording:
        return [](QPainter& p) {
            p.setPen(QPen(kRed, 3));
            p.setBrush(Qt::NoBrush);
            // The ring has no fill, so the dark square inside it sits on the transparent
            // background.
            p.drawEllipse(QPointF(16, 16), 11, 11);
            Square(p, QRectF(11, 11, 10, 10), kInk);
        };
    case c::ContextHelp:
        return [](QPainter& p) {
            Dot(p, QPointF(16, 16), 12, kBlue);
            p.setPen(kPaper);
            QFont f = p.font();
            f.setPixelSize(18);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRectF(4, 4, 24, 24), Qt::AlignCenter, QStringLiteral("?"));
        };
    default: return {};
    }
}

} // namespace

QIcon CommandIcon(int id)
{
    const Painter paint = PainterFor(id);
    return paint ? Draw(paint) : QIcon();
}

void PaintApplicationIcon(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1a, 0x30, 0x4d));
    // The rounded square is inset by 1 unit on the 32-unit grid, with a corner radius of 6.
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setPen(QPen(QColor(0x5d, 0xc8, 0xf0), 2.2, Qt::SolidLine, Qt::RoundCap));
    // Draws three waves 6 units apart, at y 12, 18 and 24, each made of two cubic segments from x
    // 5 to x 27.
    for (int i = 0; i < 3; ++i) {
        QPainterPath wave;
        const double y = 12 + i * 6;
        wave.moveTo(5, y);
        wave.cubicTo(10, y - 4, 14, y + 4, 19, y);
        wave.cubicTo(22, y - 3, 25, y + 2, 27, y);
        p.drawPath(wave);
    }
    p.setBrush(QColor(0xf2, 0xc1, 0x4e));
    // The wave pen is cleared, so the dot is drawn as fill only.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(24, 7), 3, 3);
}

// Goes through the same two-scale Draw as the command icons.
QIcon ApplicationIcon() { return Draw(PaintApplicationIcon); }

} // namespace kestra::gui
