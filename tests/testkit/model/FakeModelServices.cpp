/*
 * Each interchange hook runs the test's function when one is set, and otherwise the
 * DRModelServices default. The EMF load, SVG load and SVG save counters go up before that choice,
 * so they count calls either way. The file-type and element-reader hooks count nothing.
 */
#include "model/FakeModelServices.h"

DRDrawFileType FakeModelServices::drawFileType(const QString& path) const {
  return fileTypeHook ? fileTypeHook(path) : DRModelServices::drawFileType(path);
}

std::optional<DRElementList> FakeModelServices::loadElementsFromEmfFile(const QString& path) {
  ++emfLoads;
  return emfLoader ? emfLoader(path) : DRModelServices::loadElementsFromEmfFile(path);
}

std::optional<DRElementList> FakeModelServices::loadElementsFromSvgFile(const QString& path) {
  ++svgLoads;
  return svgLoader ? svgLoader(path) : DRModelServices::loadElementsFromSvgFile(path);
}

std::optional<DRElementList> FakeModelServices::readElementsFromFile(const QString& path, QString* reason,
                                                                     QString* notice) {
  // The reason and notice pointers reach whichever reader runs unchanged.
  return elementReader ? elementReader(path, reason, notice)
                       : DRModelServices::readElementsFromFile(path, reason, notice);
}

bool FakeModelServices::saveSvgFile(const DRElementList& elements, const CSRect& frame, const QString& path,
                                    CSError* error) {
  ++svgSaves;
  return svgSaver ? svgSaver(elements, frame, path, error) : DRModelServices::saveSvgFile(elements, frame, path, error);
}
