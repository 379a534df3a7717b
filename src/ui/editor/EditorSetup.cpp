/*
 * Registers the editor's image resource and loads the tool templates, once per process, and turns
 * six named images into cursors. Each entry of g_editorCursorImages pairs an image name and hot
 * spot with the optional global it fills. CreateEditorCursors fills every entry's global and
 * counts the cursors actually made.
 */
#include "ui/editor/EditorSetup.h"

#include "support/CSKernel.h"
#include "support/ImageFunctions.h"

std::optional<QCursor> g_rotateCursor;
std::optional<QCursor> g_eyedropperCursor;
std::optional<QCursor> g_zoomInCursor;
std::optional<QCursor> g_zoomOutCursor;
std::optional<QCursor> g_zoomNotCursor;
std::optional<QCursor> g_closeScribbleCursor;

// Each entry gives the image name, the hot spot's x and y in image pixels, and the global that
// receives the cursor.
const DREditorCursorImage g_editorCursorImages[6] = {
    {"CursorRotate", 8, 6, &g_rotateCursor},   {"CursorEyedropper", 0, 15, &g_eyedropperCursor},
    {"CursorZoomIn", 5, 5, &g_zoomInCursor},   {"CursorZoomOut", 5, 5, &g_zoomOutCursor},
    {"CursorZoomNot", 5, 5, &g_zoomNotCursor}, {"CursorCloseScribble", 8, 8, &g_closeScribbleCursor},
};

// Q_INIT_RESOURCE declares a function of the global namespace, so it cannot
// be called from inside a namespace or a class.
static void RegisterEditorImages() {
  Q_INIT_RESOURCE(EditorImages);
}

int SetupEditorResources() {
  // A function-local static, so the registration and template load run on the first call only;
  // later calls return the same count.
  static const int templates = [] {
    RegisterEditorImages();
    return CSKernel::loadToolTemplates();
  }();
  return templates;
}

int CreateEditorCursors() {
  int made = 0;
  for (const DREditorCursorImage& entry : g_editorCursorImages) {
    *entry.cursor = CreateCursorFromImage(QString::fromLatin1(entry.imageName), entry.hotX, entry.hotY);
    // An entry left empty is not counted, so a result below 6 means some cursors are missing.
    if (entry.cursor->has_value()) ++made;
  }
  return made;
}
