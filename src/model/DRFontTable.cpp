#include "model/DRFontTable.h"

#include <array>
#include <mutex>
#include <utility>

#include "support/Base64.h"
#include "support/Fonts.h"

namespace {

// A package is written or read on one thread (the main one) at a time; the
// records other threads read or write meanwhile (a copy drawn on the pool)
// are outside its table.
thread_local DRFontTable* g_currentFontTable = nullptr;

// The longest record text a readable descriptor can have: three UTF-8 bytes
// a character, four Base64 characters for three bytes, and the line ends.
constexpr qsizetype kMaxFontRecordLength = kMaxFontDescriptorLength * 4 + kMaxFontDescriptorLength / 8 + 8;

}  // namespace

DRFontTable::Scope::Scope() : m_previous(g_currentFontTable) {
  g_currentFontTable = &m_table;
}

DRFontTable::Scope::~Scope() {
  g_currentFontTable = m_previous;
}

DRFontTable* DRFontTable::current() {
  return g_currentFontTable;
}

int DRFontTable::indexOfFont(const QFont& font) {
  const qsizetype index = m_fonts.indexOf(font);
  if (index >= 0) return int(index);
  m_fonts.append(font);
  return int(m_fonts.size() - 1);
}

std::optional<QFont> DRFontTable::fontAtIndex(int64_t index) const {
  if (index < 0 || index >= m_fonts.size()) return std::nullopt;
  return m_fonts[qsizetype(index)];
}

QString DRFontTable::fontRecordString(const QFont& font) {
  // The texts of a copy share a few fonts, and writing a descriptor costs
  // more than the rest of a text's record: the last few are kept, for any
  // thread that writes records (never destroyed: a font must not outlive
  // the application object).
  struct Recent {
    std::mutex mutex;
    std::array<std::optional<std::pair<QFont, QString>>, 8> records;
    size_t next = 0;
  };
  static auto* recent = new Recent;
  {
    const std::lock_guard<std::mutex> guard(recent->mutex);
    for (const auto& record : recent->records) {
      if (record && record->first == font) return record->second;
    }
  }
  QString record = NewBase64StringFromData(FontDescriptor(font).toUtf8());
  const std::lock_guard<std::mutex> guard(recent->mutex);
  recent->records[recent->next].emplace(font, record);
  recent->next = (recent->next + 1) % recent->records.size();
  return record;
}

std::optional<QFont> DRFontTable::fontFromRecordString(QStringView text, QString* reason) {
  if (text.size() > kMaxFontRecordLength) {
    if (reason) *reason = QStringLiteral("font record too long");
    return std::nullopt;
  }
  const std::optional<QByteArray> data = NewDataFromBase64String(text);
  if (!data) {
    if (reason) *reason = QStringLiteral("font record is not Base64 text");
    return std::nullopt;
  }
  QFont font;
  if (!FontFromDescriptor(QString::fromUtf8(*data), &font, reason)) return std::nullopt;
  return font;
}
