#pragma once
// The application's font chooser: a window that lists each installed family
// of faces once, by the name stored fonts hold (no foundry tags), the styles of the
// chosen family and the sizes, with a sample. Every change is reported at
// once, so its client shows it live; it stays open until closed.

#include <QDialog>
#include <QFont>
#include <QString>

class QDialogButtonBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

class CSFontPanel : public QDialog {
  Q_OBJECT

 public:
  explicit CSFontPanel(QWidget* parent = nullptr);

  // The face shown at the size shown, with the underline and strike-out of
  // the font last set.
  QFont currentFont() const;
  // Shows the font's family when installed (else the family it is drawn
  // with), the face of its style name, or failing that the face nearest in
  // weight and slant, and its size; a change is reported.
  void setCurrentFont(const QFont& font);

  // Whether the window shows its Close button (a window that sits beside
  // what it changes may go without).
  void setShowsButtons(bool shows);
  bool showsButtons() const;

  // The sizes the size list offers, in points.
  static const QList<double>& standardSizes();

 signals:
  void currentFontChanged(const QFont& font);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void familyPicked(QListWidgetItem* item);
  void familyTyped(const QString& text);
  void stylePicked(QListWidgetItem* item);
  void sizePicked(QListWidgetItem* item);
  void sizeTyped();
  // Selects what is shown in the lists and fields, and reports a change
  // when the font differs from `before`.
  void showChoice(const QFont& before);
  void fillStyles();

  QLineEdit* m_familyField = nullptr;
  QListWidget* m_familyList = nullptr;
  QListWidget* m_styleList = nullptr;
  QLineEdit* m_sizeField = nullptr;
  QListWidget* m_sizeList = nullptr;
  QLineEdit* m_sample = nullptr;
  QDialogButtonBox* m_buttons = nullptr;
  QString m_family;
  QString m_style;
  QString m_stylesOf;  // the family whose styles the style list holds
  double m_size = 12;
  bool m_underline = false;
  bool m_strikeOut = false;
  bool m_showing = false;  // the lists are being brought to the font: their signals are not the user's
};
