#pragma once
// A reader for the TIFF files TiffFromPixels writes: a paste of thousands of
// pictures from another program decodes them, and Qt's reader goes through
// libtiff's RGBA interface for each (a raster of its own, copied and
// converted again).

#include <QByteArray>
#include <QImage>
#include <cstdint>

// The picture of a TIFF of the kind TiffFromPixels writes: one image of
// 8-bit RGB, or RGB with associated alpha, in strips, uncompressed or LZW
// with or without the horizontal predictor, top-left first, with no other
// fields. Its pixels, format (RGB32 or ARGB32_Premultiplied) and resolution
// are those Qt's reader gives for the same file. A null image for any other
// file, for one of more than `maxPixels` pixels and for data that does not
// decode whole: Qt's reader is the one to ask for those.
QImage ReadStripTiff(const QByteArray& data, int64_t maxPixels);
