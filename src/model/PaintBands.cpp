#include "model/PaintBands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

std::vector<int> CutsByWork(const std::vector<PaintWork>& work, int span, int count) {
  std::vector<int> cuts;
  if (count < 2 || span < count) return cuts;
  // The work along the span, a pixel at a time: each stretch adds its
  // density where it starts and takes it off where it ends.
  std::vector<double> change(size_t(span) + 1, 0.0);
  double total = 0;
  for (const PaintWork& stretch : work) {
    if (!(stretch.weight > 0) || !std::isfinite(stretch.weight) || !(stretch.to > stretch.from)) continue;
    const double from = std::clamp(stretch.from, 0.0, double(span));
    const double to = std::clamp(stretch.to, 0.0, double(span));
    const int first = int(std::floor(from));
    const int last = int(std::ceil(to));
    if (last <= first) continue;
    const double density = stretch.weight / (stretch.to - stretch.from) * (to - from) / double(last - first);
    change[size_t(first)] += density;
    change[size_t(last)] -= density;
    total += density * double(last - first);
  }
  double density = 0;
  double done = 0;
  int pixel = 0;
  for (int band = 1; band < count; ++band) {
    const double goal = total > 0 ? total * band / count : 0;
    int cut = total > 0 ? pixel : int(int64_t(span) * band / count);
    if (total > 0) {
      while (cut < span && done < goal) {
        density += change[size_t(cut)];
        done += density;
        ++cut;
      }
      pixel = cut;
    }
    // Every band keeps a pixel at least.
    const int lowest = cuts.empty() ? 1 : cuts.back() + 1;
    cuts.push_back(std::clamp(cut, lowest, span - (count - band)));
  }
  return cuts;
}
