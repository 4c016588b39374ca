#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vellora {

// A bilevel image as a TIFF 6.0 file with CCITT Group 4 compression, made in memory: one strip, black
// as 1 (min-is-white), the resolution in dots per inch. The image is thresholded to one bit first.
// Throws std::runtime_error when the codec fails.
QByteArray encodeGroup4Tiff(const QImage& image, int dpi);

// What a TIFF held: its size, resolution and compression, and its pixels as a one-bit image; `error`
// says why it could not be read (the image is then null).
struct DecodedTiff {
    QImage image;
    int width = 0;
    int height = 0;
    double dpiX = 0;
    double dpiY = 0;
    int compression = 0; // the TIFF code: 4 is CCITT Group 4
    int bitsPerSample = 0;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
DecodedTiff decodeTiff(const QByteArray& bytes);

} // namespace vellora
