#pragma once
// A baseline little-endian TIFF writer for 32-bit RGB pixels, with its own
// LZW encoder: Qt's TIFF writer compresses a picture at a fifth of the speed,
// and copies hold thousands of pictures as TIFF.

#include <QByteArray>
#include <QImage>

enum class TiffCompression { kNone, kLzw };

// Rows per strip that keep a strip's pixels near 8 KB, as most readers expect.
constexpr qsizetype kTiffStripBytes = 8 * 1024;

// Whether TiffFromPixels writes the format: the 32-bit RGB ones, with or
// without alpha, premultiplied or not.
bool TiffWriterCovers(QImage::Format format);

// The image as TIFF: RGB, or RGBA with its alpha marked associated for a
// premultiplied format, unassociated otherwise; its resolution from its dots
// per meter, in centimetres when they are whole, in inches otherwise. The
// strips hold `rowsPerStrip` rows, or about kTiffStripBytes for 0. LZW goes
// with the horizontal predictor, which LZW needs to shrink a photograph at
// all. Empty data for a null image or a format it does not cover.
QByteArray TiffFromPixels(const QImage& image, TiffCompression compression, int rowsPerStrip = 0);
