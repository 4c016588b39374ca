#include "app/ui/programicon.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vellora {

namespace {

// One picture on a 128 x 128 grid, scaled to the size asked for.
QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 128.0, size / 128.0);
    const QColor ink(0x1f, 0x4e, 0x79);

    // A second draft behind the first.
    p.save();
    p.translate(67, 53);
    p.rotate(-8);
    p.translate(-67, -53);
    p.setPen(QPen(ink, 3));
    p.setBrush(QColor(0xc9, 0xd6, 0xe3));
    p.drawRoundedRect(QRectF(14, 22, 106, 62), 6, 6);
    p.restore();

    // The draft.
    QLinearGradient paper(0, 38, 0, 104);
    paper.setColorAt(0, QColor(0xfb, 0xf8, 0xee));
    paper.setColorAt(1, QColor(0xeb, 0xe4, 0xcf));
    p.setPen(QPen(ink, 3));
    p.setBrush(paper);
    p.drawRoundedRect(QRectF(8, 38, 112, 66), 6, 6);

    // Payee and amount lines.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 56), QPointF(82, 56));
    p.setPen(QPen(ink, 2.5));
    p.drawRoundedRect(QRectF(88, 48, 22, 12), 2, 2);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 70), QPointF(66, 70));

    // The signature.
    QPainterPath signature(QPointF(74, 76));
    signature.quadTo(QPointF(80, 66), QPointF(84, 74));
    signature.quadTo(QPointF(88, 82), QPointF(94, 72));
    signature.quadTo(QPointF(99, 66), QPointF(104, 72));
    p.setPen(QPen(QColor(0x7a, 0x2f, 0x2f), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(signature);

    // The MICR band: tall and short bars.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x2a, 0x33));
    const struct {
        double x;
        bool tall;
        double width;
    } bars[] = {{18, true, 4},  {24, false, 4}, {30, true, 4},  {36, false, 3}, {44, true, 4},
                {50, false, 4}, {56, false, 4}, {62, true, 4},  {70, false, 3}, {76, true, 4},
                {82, false, 4}, {88, true, 4},  {96, false, 4}, {102, true, 4}};
    for (const auto& b : bars)
        p.drawRect(QRectF(b.x, b.tall ? 88 : 91, b.width, b.tall ? 9 : 6));
    return pixmap;
}

} // namespace

QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(drawIcon(size));
    return icon;
}

void setProgramIdentity()
{
    QGuiApplication::setDesktopFileName(QStringLiteral("vellora"));
    QApplication::setWindowIcon(programIcon());
}

} // namespace vellora
