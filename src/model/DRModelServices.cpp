/*
 * Supplies the model's default services and lets an application put its own in their place.
 * ModelServices returns the object installed with SetModelServices, or a built-in default made on
 * first use when none is installed. The defaults post position changes through the notification
 * centre and tell a drawing file's kind from its extension or classic type code. They refuse EMF,
 * SVG and foreign-file imports, and SVG export, with an alert, a reason or an error.
 */
#include "model/DRModelServices.h"

#include <QFileInfo>

#include "platform/NotificationCenter.h"
#include "support/CSCore.h"
#include "support/CSError.h"
#include "support/Categories.h"
#include "support/Files.h"
#include "support/StringWithFormat.h"

namespace {

// Not owned here: whoever calls SetModelServices must keep the object alive while it is installed.
DRModelServices* g_services = nullptr;

}  // namespace

DRModelServices& ModelServices() {
  // Built on the first call and used whenever nothing is installed.
  static DRModelServices defaults;
  return g_services ? *g_services : defaults;
}

// Passing null goes back to the defaults.
void SetModelServices(DRModelServices* services) { g_services = services; }

// Posts with the main window as the sender.
void DRModelServices::postPositionChange() {
  NotificationCenter::defaultCenter().post(QStringLiteral("twdraw.positionChange"), mainWindow());
}

double DRModelServices::currentTime() const { return TimeSinceSystemRef(); }

// Lowercase, matched against a lowercased extension.
const QStringList& QuickdrawFileExtensions() {
  static const QStringList extensions{QStringLiteral("pict"), QStringLiteral("pct"), QStringLiteral("pic")};
  return extensions;
}

// Extensions match without regard to case. Example: "plan.twdraw" is native, "scan.PNG" is an
// image when CSImage lists "png", and "notes.txt" is unknown.
DRDrawFileType DRModelServices::drawFileType(const QString& path) const {
  const QString extension = QFileInfo(path).suffix();
  if (extension.compare(QStringLiteral("TWdraw"), Qt::CaseInsensitive) == 0 ||
      extension.compare(QStringLiteral("TWdraw_autosave"), Qt::CaseInsensitive) == 0)
    return kDrawFileNative;
  if (extension.compare(QStringLiteral("emf"), Qt::CaseInsensitive) == 0) return kDrawFileEmf;
  if (extension.compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0) return kDrawFileSvg;
  if (extension.compare(QStringLiteral("pictClipping"), Qt::CaseInsensitive) == 0) return kDrawFileClipping;
  // An extension that is present but unknown decides on its own; the type code is read only for
  // files with no extension.
  if (!extension.isEmpty()) {
    // "ai" and "eps" are among the image extensions; QuickDraw pictures load
    // as images through the picture hook.
    if (CSImage::fileExtensions().contains(extension.toLower())) return kDrawFileImage;
    if (QuickdrawFileExtensions().contains(extension.toLower())) return kDrawFileImage;
    return kDrawFileUnknown;
  }
  // Without an extension the classic file type decides.
  switch (FileTypeCode(path)) {
    case 0x47494666:  // 'GIFf'
    case 0x4A504547:  // 'JPEG'
    case 0x50444620:  // 'PDF '
    case 0x50494354:  // 'PICT'
    case 0x504E4720:  // 'PNG '
    case 0x504E4766:  // 'PNGf'
    case 0x54494646:  // 'TIFF'
      return kDrawFileImage;
    default:
      return kDrawFileUnknown;
  }
}

namespace {

// The alert of a file kind no importer reads here.
std::optional<DRElementList> RefuseImport(const QString& path) {
  // Shows the alert at once and returns nullopt, so callers get no reason string.
  GiveSimpleAlert(QStringLiteral("Can't open file."),
                  StringWithFormat("I can't open the file \"%@\"; %@.", LastPathComponent(path),
                                   QStringLiteral("its drawing can't be read")));
  return std::nullopt;
}

}  // namespace

std::optional<DRElementList> DRModelServices::loadElementsFromEmfFile(const QString& path) {
  return RefuseImport(path);
}

std::optional<DRElementList> DRModelServices::loadElementsFromSvgFile(const QString& path) {
  return RefuseImport(path);
}

// Reads nothing: every path fails with a reason and a cleared notice. Either out-parameter may be
// null.
std::optional<DRElementList> DRModelServices::readElementsFromFile(const QString& path, QString* reason,
                                                                   QString* notice) {
  (void)path;
  if (reason) *reason = QStringLiteral("its drawing can't be read");
  if (notice) notice->clear();
  return std::nullopt;
}

bool DRModelServices::saveSvgFile(const DRElementList& elements, const CSRect& frame, const QString& path,
                                  CSError* error) {
  (void)elements, (void)frame, (void)path;
  // Fails without writing, and fills in the error only when one is asked for.
  if (error) *error = CSError::withReason(QStringLiteral("SVG files can't be written."), -2114);
  return false;
}
