/*
 * Forwards each DRInterchangeServices method to the interchange layer's free functions (the EMF
 * and SVG importers, the picture converters, the icon reader and the SVG writer), so that model
 * code reaches them through its virtual services. readElementsFromFile picks a reader by the
 * file's kind and hands every other kind back to DRModelServices. RegisterInterchangeServices
 * wires the QuickDraw renderer and an RTF picture decoder into the support and rich-text
 * libraries.
 */
#include "interchange/DRInterchangeServices.h"

#include "interchange/EmfImport.h"
#include "interchange/IconFile.h"
#include "interchange/PictConverter.h"
#include "interchange/SvgExport.h"
#include "interchange/SvgImport.h"
#include "richtext/RtfReader.h"

bool DRInterchangeServices::isQuickdrawFile(const QString& path) const {
  return IsQuickdrawFile(path);
}

CSImage DRInterchangeServices::createImageFromQuickdrawPict(const QByteArray& data, bool hasHeader, QString* pdfPath) {
  return CreateImageFromQuickdrawPict(data, hasHeader, pdfPath, nullptr);
}

CSImage DRInterchangeServices::largestIconImage(const QString& path) {
  return LargestIconImage(path);
}

std::optional<DRElementList> DRInterchangeServices::loadElementsFromEmfFile(const QString& path) {
  return LoadElementsFromEmfFile(path);
}

CSImage DRInterchangeServices::createImageFromEmf(const QByteArray& data, QString* pdfPath) {
  return CreateImageFromEmf(data, pdfPath, nullptr);
}

std::optional<DRElementList> DRInterchangeServices::loadElementsFromSvgFile(const QString& path) {
  return LoadElementsFromSvgFile(path);
}

std::optional<DRElementList> DRInterchangeServices::readElementsFromFile(const QString& path, QString* reason,
                                                                         QString* notice) {
  // Only EMF and SVG are read here; any other kind keeps the base class's reading.
  switch (drawFileType(path)) {
    case kDrawFileEmf:
      return ReadEmfDrawing(path, reason, notice);
    case kDrawFileSvg:
      return ReadSvgDrawing(path, reason, notice);
    default:
      return DRModelServices::readElementsFromFile(path, reason, notice);
  }
}

bool DRInterchangeServices::saveSvgFile(const DRElementList& elements, const CSRect& frame, const QString& path,
                                        CSError* error) {
  return SaveSvgFile(elements, frame, path, error);
}

void RegisterInterchangeServices() {
  SetQuickdrawPictureHook(&RenderQuickdrawPicture);
  // Pictures in RTF carry no file header.
  SetRtfPictureDecoder([](const QByteArray& data, RtfPictureFormat format) {
    // Receives the converter's PDF path, which the decoder drops: only the image is returned.
    QString path;
    // Any format other than EMF is handed to the QuickDraw converter.
    return format == RtfPictureFormat::kEmf ? CreateImageFromEmf(data, &path, nullptr)
                                            : CreateImageFromQuickdrawPict(data, false, &path, nullptr);
  });
}
