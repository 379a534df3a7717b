#pragma once
// Keeps values that would make the settings store misbehave out of the
// settings files it reads. The store's text format can hold a binary
// variant stream ("@Variant(...)"), which it unpacks without limits: a
// hand-edited file can claim billions of elements, or nest lists until the
// stack runs out, and the store would ask for that memory or recurse that
// deep before any of our code sees the value. The guard reads each line as
// the store does, walks every such stream within its bytes, and removes the
// lines whose streams are not ones this program writes and reads back safely
// (lists, maps, strings, byte arrays and numbers, every count within the
// bytes that follow). The rest of the file is kept byte for byte.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

struct SettingsGuardResult {
  QStringList droppedKeys;  // keys of the lines removed, as written in the file
  QString error;            // set when the file needed cleaning and could not be rewritten
};

// True when the stream bytes after "@Variant(" (the closing parenthesis
// included) are a value the guard lets through.
bool IsSafeSettingsVariant(QByteArrayView stream);

// The file's text without the lines holding unsafe values; `droppedKeys`
// gets their keys. Text without such lines comes back unchanged.
QByteArray SafeSettingsText(QByteArrayView text, QStringList* droppedKeys = nullptr);

// Cleans the settings file at `path` in place (written whole or not at all)
// when it holds unsafe values; a missing or unreadable file is left alone.
SettingsGuardResult GuardSettingsFile(const QString& path);

// Guards the settings files of this application in the user's
// configuration folder: the application's own, its organization's, and the
// suite the maker's programs share (SharedPreferences). Each line removed is reported
// in the log.
void GuardApplicationSettings();
