// TIFF data of the kind a copy's map of pictures holds, from another
// program: any bytes give a picture within the pixel budget or nothing, and
// a picture read here is the one Qt's reader gives for the same bytes.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cstdlib>

#include "ImageFuzzSetup.h"
#include "support/TiffReader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  SetUpImageFuzzing(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const QImage own = ReadStripTiff(bytes, kFuzzPixelLimit);
  if (own.isNull()) return 0;
  if (int64_t(own.width()) * own.height() > kFuzzPixelLimit) std::abort();
  QByteArray copy(bytes.constData(), bytes.size());
  QBuffer buffer(&copy);
  QImageReader reader(&buffer, "tiff");
  const QImage qt = reader.read();
  // Where Qt's reader gives a picture too, it is the same one.
  if (!qt.isNull() && (qt.size() != own.size() || qt.convertToFormat(own.format()) != own)) std::abort();
  return 0;
}
