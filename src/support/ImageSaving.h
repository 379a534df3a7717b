#pragma once
// Writes an image as HEIC, JPEG, PDF, PNG or TIFF, to a file or into memory,
// at a requested pixel size and quality. A file is written beside its target
// and renamed into place, so a failed save never loses the file it replaces.

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <functional>

#include "support/CSError.h"
#include "support/CSImage.h"
#include "support/ImageFormat.h"

class QPainter;

// The code every image-saving error carries, in the OSStatus domain; its
// failure reason is "The image cannot be saved to \"<path>\"." or "...to the
// requested format."
constexpr int kImageSaveErrorCode = -50;

// Saves the image and answers the path actually written (its extension set
// by the format, made unique with `uniqueName`), or an empty string. A zero
// width or height means the image's own size (pixels; points for PDF).
// Quality 0-1 for JPEG and HEIC; for TIFF 1.0 or more asks for LZW. Format 0
// picks PNG or JPEG by alpha (and the path's extension). A nil image fails
// without an error. A write that fails gives the reason the system gave
// after the path; `writeError` receives that reason alone, as the file
// layer's error (an empty error when there was none).
QString SaveImage(const CSImage& image, const QString& path, ImageFormat format, bool uniqueName, CSError* error,
                  double width, double height, double quality, CSError* writeError = nullptr);
// SaveImage for a file whose path the user never sees (inside a package
// being written, a hidden name beside the target): a write that fails gives
// the system's reason alone, any other failure SaveImage's own error.
QString SaveImageGivingReason(const CSImage& image, const QString& path, ImageFormat format, CSError* error,
                              double width, double height, double quality);

// One page of PDF `size` points large, with what `paint` draws on it: the
// painter is in points from the page's top left (72 units an inch), and a
// paint that answers false makes no page. Empty data when there is none.
QByteArray PdfPageData(QSizeF size, const std::function<bool(QPainter& painter)>& paint);

// The zlib level of the PNG files of a package's pictures, chosen for speed:
// about six times as fast as the writer's own (level 9), the files of
// photographs about a sixth larger.
constexpr int kFastPngLevel = 1;
// The bytes SaveImage would write to the file at the path, at the image's
// own size, and in `writtenPath` the path it would write them to (its
// extension following the format); nothing is written. A PNG is compressed
// at `pngLevel` (0-9; -1 for the writer's own). Empty data when the image
// cannot be encoded so.
QByteArray ImageDataForFile(const CSImage& image, const QString& path, ImageFormat format, double quality, int pngLevel,
                            QString* writtenPath);
// The encoded bytes, or empty data.
QByteArray ImageData(const CSImage& image, ImageFormat format, double width, double height, double quality);

// Writes a bitmap at its own pixel size; format 0 is refused. Succeeds only
// if the file exists afterwards.
bool SaveQuartzImage(const QImage& bitmap, const QString& path, ImageFormat format, bool uniqueName, double quality);

// The image fitted into side x side pixels (never enlarged), saved as JPEG
// to a new GUID-named ".jpg" file in the temporary folder; its path or empty.
QString ResizeImageAndSaveToJPEG(const CSImage& image, double side, double quality);

// The preview ("Preview.jpg", within 1,024 pixels) and thumbnail
// ("Thumbnail.jpg", within 512 pixels) a drawing package carries in its
// "QuickLook" folder, JPEG at quality 0.75. Answers whether both were written;
// when not, `error` says why: for a file the system could not make or write,
// its reason alone (the package is the caller's, the path means nothing to
// the user).
bool SaveQuicklookImage(const CSImage& image, const QString& packagePath, CSError* error = nullptr);
// The sides the two are fitted within.
constexpr int kQuicklookPreviewSide = 1024;
constexpr int kQuicklookThumbnailSide = 512;

// The zero size (the image's own) when both sides are within the limit;
// otherwise the size fitted proportionally into limit x limit, in whole
// pixels (zero again if a side rounds to nothing).
QSizeF LimitImageSizeForSave(double width, double height, double limit);

// The image at its own size as uncompressed TIFF data, or empty data; a
// failure with an image (one too large to draw) is logged as
// "TIFFRepresentation failed: ...".
QByteArray TiffFromImage(const CSImage& image);

// Test hook: called before a file written here is given its mode (its old
// file's, or what the umask leaves) with fchmod; a non-zero answer is taken
// as the errno with which that call fails. An empty function (the default)
// fails nothing. Returns the previous hook.
using FileModeFaultHook = std::function<int()>;
FileModeFaultHook SetFileModeFaultHook(FileModeFaultHook hook);
