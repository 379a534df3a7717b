// SVG files: any bytes read by the SVG reader's core; a refusal always
// names its reason, and what is read stays within the element cap.
#include <cstdlib>

#include "ModelFuzzSetup.h"
#include "interchange/SvgImport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  SetUpModelFuzzing(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QString reason;
  bool pathCut = false;
  uint32_t leftOut = 0;
  const std::optional<DRElementList> elements =
      ReadSvgElements(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &reason, &pathCut, &leftOut);
  if (!elements && reason.isEmpty()) std::abort();
  // Only the flags there are, and none for a refused file.
  if (leftOut >= kSvgLeftOutTspanStyles << 1 || (!elements && leftOut != 0)) std::abort();
  if (elements && elements->size() > kSvgMaxElements) std::abort();
  return 0;
}
