#pragma once

#include <QImage>
#include <QList>
#include <QProcess>
#include <QString>

namespace vellora::test {

// The resolution the printing tests render and scan at.
inline constexpr int kDpi = 600;

// The text of a PDF, laid out as on its pages.
inline QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

#ifdef VELLORA_TEMPLATES
// A template the program ships.
inline QString templatePath(const char* name)
{
    return QStringLiteral(VELLORA_TEMPLATES "/") + QLatin1String(name);
}
#endif

// Rasterises the first page of a PDF in grey at `dpi`, the top `heightInches` of it only when given.
inline QImage rasterise(const QString& pdf, int dpi, double heightInches = 0)
{
    QStringList args{QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"), QStringLiteral("-f"),
                     QStringLiteral("1"),  QStringLiteral("-l"), QStringLiteral("1")};
    if (heightInches > 0)
        args << QStringLiteral("-H") << QString::number(static_cast<int>(heightInches * dpi));
    const QString base = pdf + QStringLiteral(".scan");
    args << QStringLiteral("-singlefile") << QStringLiteral("-png") << pdf << base;
    QProcess::execute(QStringLiteral("pdftoppm"), args);
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

inline bool ink(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

// A stretch of ink, from..to inclusive, in pixels.
struct InkRun {
    int from = 0;
    int to = 0;
    double centre() const { return (from + to + 1) / 2.0; }
    double end() const { return to + 1; } // the far edge
};

// The runs of inked columns between x0 and x1 (exclusive) where any row from y0 to y1 (exclusive) has ink.
inline QList<InkRun> inkedColumns(const QImage& image, int x0, int x1, int y0, int y1)
{
    QList<InkRun> runs;
    bool inRun = false;
    for (int x = x0; x < x1; ++x) {
        bool any = false;
        for (int y = y0; y < y1 && !any; ++y)
            any = ink(image, x, y);
        if (any && !inRun)
            runs.append({x, x});
        if (any)
            runs.last().to = x;
        inRun = any;
    }
    return runs;
}

// The runs of inked rows between y0 and y1 (exclusive) where any column from x0 to x1 (exclusive) has ink.
inline QList<InkRun> inkedRows(const QImage& image, int y0, int y1, int x0, int x1)
{
    QList<InkRun> runs;
    bool inRun = false;
    for (int y = y0; y < y1; ++y) {
        bool any = false;
        for (int x = x0; x < x1 && !any; ++x)
            any = ink(image, x, y);
        if (any && !inRun)
            runs.append({y, y});
        if (any)
            runs.last().to = y;
        inRun = any;
    }
    return runs;
}

// Joins runs less than `maxGap` pixels apart: the parts of one MICR symbol (the transit symbol's bar and
// squares) are nearer each other than two characters are.
inline QList<InkRun> joined(const QList<InkRun>& runs, int maxGap)
{
    QList<InkRun> out;
    for (const InkRun& run : runs) {
        if (!out.isEmpty() && run.from - out.last().to - 1 < maxGap)
            out.last().to = run.to;
        else
            out.append(run);
    }
    return out;
}

} // namespace vellora::test
