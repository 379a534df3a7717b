// What the shell reads from outside: the tab groups stored in the defaults
// (any JSON value stands in for what the settings file gives back) and the
// messages a second start sends over the local socket, and the record the
// profile's holder leaves in its lock file. The first byte picks the reader. Whatever is taken must be sound and read
// back the same.
#include <QJsonDocument>
#include <cstdlib>

#include "ui/shell/CSStartup.h"
#include "ui/shell/CSWindowTabManager.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void ReadRecords(const QByteArray& bytes) {
  const QVariant stored = QJsonDocument::fromJson(bytes).toVariant();
  const QList<QVariantMap> records = CSWindowTabManager::TabRecordsFromValue(stored);
  Check(records.size() <= CSWindowTabManager::kMaxTabRecords);
  QVariantList again;
  for (const QVariantMap& record : records) {
    const QStringList paths = record.value(CSWindowTabManager::kPathsKey).toStringList();
    Check(!paths.isEmpty() && paths.size() <= CSWindowTabManager::kMaxTabPaths);
    for (const QString& path : paths) Check(!path.isEmpty() && path.size() <= CSWindowTabManager::kMaxPathLength);
    if (record.contains(CSWindowTabManager::kFrameKey)) {
      const auto frame = CSWindowTabManager::RectFromText(record.value(CSWindowTabManager::kFrameKey).toString());
      Check(frame.has_value() && frame->width() > 0 && frame->height() > 0);
      Check(CSWindowTabManager::RectText(*frame) == record.value(CSWindowTabManager::kFrameKey).toString());
    }
    again.append(record);
  }
  Check(CSWindowTabManager::TabRecordsFromValue(again) == records);
}

void ReadMessage(const QByteArray& bytes) {
  QStringList paths;
  bool print = false;
  if (!ParseOpenMessage(bytes, &paths, &print)) return;
  Check(bytes.size() <= kMaxOpenMessageBytes && paths.size() <= kMaxOpenMessagePaths);
  for (const QString& path : paths) Check(path.startsWith(QLatin1Char('/')));
  QStringList again;
  bool printAgain = !print;
  Check(ParseOpenMessage(EncodeOpenMessage(paths, print), &again, &printAgain));
  Check(again == paths && printAgain == print);
}

void ReadFramed(const QByteArray& bytes) {
  QByteArray buffer = bytes;
  QByteArray message;
  const qsizetype before = buffer.size();
  switch (TakeFramedMessage(buffer, &message)) {
    case FrameRead::More:
      Check(buffer.size() == before);
      return;
    case FrameRead::TooLong:
      return;
    case FrameRead::Whole:
      Check(message.size() <= kMaxOpenMessageBytes && buffer.size() == before - 4 - message.size());
      Check(FrameOpenMessage(message) + buffer == bytes);
      ReadMessage(message);
      return;
  }
}

void ReadProfileRecord(const QByteArray& bytes) {
  const CSProfileRecord record = ParseProfileRecord(bytes);
  Check(record.socket.isEmpty() || record.socket.startsWith(QLatin1Char('/')));
  Check(record.folder.isEmpty() || record.folder.startsWith(QLatin1Char('/')));
  const CSProfileRecord again = ParseProfileRecord(EncodeProfileRecord(record));
  Check(again.socket == record.socket && again.folder == record.folder && again.quitting == record.quitting);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
  if (data[0] & 1) {
    ReadRecords(bytes);
  } else if (data[0] & 2) {
    ReadFramed(bytes);
  } else if (data[0] & 4) {
    ReadProfileRecord(bytes);
  } else {
    ReadMessage(bytes);
  }
  return 0;
}
