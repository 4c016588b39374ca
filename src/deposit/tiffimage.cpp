#include "deposit/tiffimage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <tiffio.h>

namespace vellora {

namespace {

// libtiff reads and writes through these calls, on a buffer in memory.
struct MemoryFile {
    QByteArray data;
    qint64 pos = 0;
    QString error; // libtiff's first error on this image
};

tsize_t readProc(thandle_t h, tdata_t buf, tsize_t size)
{
    auto* f = static_cast<MemoryFile*>(h);
    const qint64 n = std::max<qint64>(0, std::min<qint64>(size, f->data.size() - f->pos));
    if (n > 0)
        std::memcpy(buf, f->data.constData() + f->pos, static_cast<size_t>(n));
    f->pos += n;
    return static_cast<tsize_t>(n);
}

tsize_t writeProc(thandle_t h, tdata_t buf, tsize_t size)
{
    auto* f = static_cast<MemoryFile*>(h);
    const qint64 end = f->pos + size;
    if (end > f->data.size())
        f->data.resize(end);
    std::memcpy(f->data.data() + f->pos, buf, static_cast<size_t>(size));
    f->pos = end;
    return size;
}

toff_t seekProc(thandle_t h, toff_t offset, int whence)
{
    auto* f = static_cast<MemoryFile*>(h);
    qint64 to = static_cast<qint64>(offset);
    if (whence == SEEK_CUR)
        to += f->pos;
    else if (whence == SEEK_END)
        to += f->data.size();
    if (to < 0)
        return static_cast<toff_t>(-1);
    f->pos = to;
    return static_cast<toff_t>(to);
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t h)
{
    return static_cast<toff_t>(static_cast<MemoryFile*>(h)->data.size());
}

int mapProc(thandle_t, tdata_t*, toff_t*)
{
    return 0;
}

void unmapProc(thandle_t, tdata_t, toff_t) {}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// libtiff's errors on an image are kept with it: a damaged strip (a bad code word) is an error that the
// decoder otherwise passes over, filling the rest of its line. Its warnings are dropped.
int keepError(TIFF*, void* user, const char*, const char* format, va_list args)
{
    auto* file = static_cast<MemoryFile*>(user);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (file->error.isEmpty())
        file->error = QString::fromLocal8Bit(text);
    return 1;
}

int dropWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

TiffHandle openMemory(MemoryFile& file, const char* mode)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, dropWarning, nullptr);
    TIFF* tif = TIFFClientOpenExt("image", mode, static_cast<thandle_t>(&file), readProc, writeProc, seekProc,
                                  closeProc, sizeProc, mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    return TiffHandle(tif);
}

// Anything libtiff says outside an image's own handlers would go to standard error; a failure is reported
// by its result.
void quietHandlers()
{
    static const bool once = [] {
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
        return true;
    }();
    (void)once;
}

} // namespace

QByteArray encodeGroup4Tiff(const QImage& image, int dpi)
{
    quietHandlers();
    // Format_Mono keeps its colour table; with white first, a set bit is black, as min-is-white wants. An
    // image in that form already (the check images) goes as it is.
    QImage mono = image;
    const bool whiteFirst = image.format() == QImage::Format_Mono && image.colorCount() == 2 &&
                            qGray(image.color(0)) > 128 && qGray(image.color(1)) < 128;
    if (!whiteFirst) {
        mono = image.convertToFormat(QImage::Format_Grayscale8)
                   .convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::AvoidDither);
        if (mono.colorCount() == 2 && qGray(mono.color(0)) < qGray(mono.color(1))) {
            mono.invertPixels();
            mono.setColor(0, qRgb(255, 255, 255));
            mono.setColor(1, qRgb(0, 0, 0));
        }
    }
    MemoryFile file;
    {
        const TiffHandle tif = openMemory(file, "w");
        if (!tif)
            throw std::runtime_error("The image could not be compressed.");
        TIFF* t = tif.get();
        // The tags the image standard for cash letters lists, and no other: a full-resolution image
        // (NewSubfileType 0), its size, one bit of one sample, Group 4 with no options, min-is-white,
        // one strip, the resolution in dots per inch. libtiff writes them in ascending order, as listed.
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, static_cast<uint32_t>(0));
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(mono.width()));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(mono.height()));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(mono.height()));
        TIFFSetField(t, TIFFTAG_GROUP4OPTIONS, static_cast<uint32_t>(0));
        TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // One strip, written in one call: the rows packed without the image's line padding.
        const qsizetype rowBytes = (mono.width() + 7) / 8;
        QByteArray strip(rowBytes * mono.height(), Qt::Uninitialized);
        for (int y = 0; y < mono.height(); ++y)
            std::memcpy(strip.data() + y * rowBytes, mono.constScanLine(y), static_cast<size_t>(rowBytes));
        if (TIFFWriteEncodedStrip(t, 0, strip.data(), strip.size()) < 0)
            throw std::runtime_error("The image could not be compressed.");
        if (!TIFFWriteDirectory(t))
            throw std::runtime_error("The image could not be compressed.");
    }
    return file.data;
}

DecodedTiff decodeTiff(const QByteArray& bytes)
{
    quietHandlers();
    DecodedTiff out;
    MemoryFile file{bytes, 0, {}};
    const TiffHandle tif = openMemory(file, "r");
    if (!tif) {
        out.error = QStringLiteral("not a TIFF image");
        return out;
    }
    if (!file.error.isEmpty()) {
        out.error = QStringLiteral("a malformed image (%1)").arg(file.error);
        return out;
    }
    TIFF* t = tif.get();
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, compression = 0, photometric = PHOTOMETRIC_MINISWHITE, samples = 1;
    float xres = 0, yres = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres);
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.dpiX = xres;
    out.dpiY = yres;
    out.compression = compression;
    out.bitsPerSample = bits;
    if (width == 0 || height == 0 || width > 20000 || height > 20000) {
        out.error = QStringLiteral("an image of %1 x %2 pixels").arg(width).arg(height);
        return out;
    }
    if (bits != 1 || samples != 1) {
        out.error = QStringLiteral("not a bilevel image");
        return out;
    }
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_Mono);
    const bool blackIsOne = photometric == PHOTOMETRIC_MINISWHITE;
    image.setColor(0, blackIsOne ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    image.setColor(1, blackIsOne ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    const tsize_t lineBytes = TIFFScanlineSize(t);
    if (lineBytes > image.bytesPerLine()) {
        out.error = QStringLiteral("a malformed image");
        return out;
    }
    // Every line to the last: a damaged strip shows only as an error on the way.
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(t, image.scanLine(static_cast<int>(y)), y, 0) < 0 || !file.error.isEmpty()) {
            out.error = QStringLiteral("the image data could not be decompressed at line %1").arg(y + 1);
            if (!file.error.isEmpty())
                out.error += QStringLiteral(" (%1)").arg(file.error);
            return out;
        }
    }
    image.setDotsPerMeterX(static_cast<int>(xres / 0.0254 + 0.5));
    image.setDotsPerMeterY(static_cast<int>(yres / 0.0254 + 0.5));
    out.image = image;
    return out;
}

} // namespace vellora
