#pragma once
// What the TIFF writer and reader share: the LZW codes of TIFF's LZW and
// the field types of an image directory's entries.

#include <QtGlobal>

namespace tiff {

constexpr int kLzwClear = 256;
constexpr int kLzwEnd = 257;
constexpr int kLzwFirst = 258;
constexpr int kLzwMinBits = 9;
constexpr int kLzwMaxBits = 12;

enum FieldType : quint16 { kShort = 3, kLong = 4, kRational = 5 };

}  // namespace tiff
