#pragma once
// The drawing document: an ordered list of elements (index 0 at the back),
// the paintings bitmap elements show, the recent colours, a background
// image, the print options, the painting tabs that were open, the
// duplication offset, and the state of the autosave copy. The canvas owns
// the selection, zoom and scroll position (DRCanvasHost); the window
// controller owns the tabs (DRDocumentHost).
//
// DRDrawing.cpp: life, element list, image and PDF export, revert.
// DRDrawingPackage.cpp: the native package. DRDrawingAutosave.cpp: the
// autosave copy. DRDrawingChange.cpp: inspector changes to the selection.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/DRColorSource.h"
#include "model/DRElementGroup.h"
#include "model/DRElementIndex.h"
#include "model/DRPainting.h"
#include "support/CSDocument.h"
#include "support/CSImage.h"
#include "support/Kolor.h"
#include "support/Measure.h"

class CSXmlDecoder;
class DRCanvasHost;
class DRDocumentHost;
class QTimer;

extern const QString g_savingNotification;          // "twdraw.saving", the window as object
extern const QString g_closingNotification;         // "twdraw.closing", the document as object
extern const QString g_normalizeNotification;       // "twdraw.normalize"
extern const QString g_autosaveNotification;        // "twdraw.autosave"
extern const QString g_settingsChangeNotification;  // "twdraw.settingsChange"

// The package extensions.
extern const QString g_drawingExtension;   // "TWdraw"
extern const QString g_autosaveExtension;  // "TWdraw_autosave"

// The text forms of the print options (written under "print"); false for a
// text that is not one.
QString PrintInfoText(const CSPrintInfo& info);
bool PrintInfoFromText(const QString& text, CSPrintInfo* info);

// Test hook of the package writer: when set, called after each step of a
// package save with the step's number (from 1 within that save). Answers the
// hook it replaces.
using DRPackageSaveStepHook = void (*)(int step);
DRPackageSaveStepHook SetPackageSaveStepHook(DRPackageSaveStepHook hook);

// How long (seconds) the preview a save writes is drawn in full before
// what it has not come to is sketched: about the time the records of a
// drawing of a million elements take to write, which the preview is drawn
// beside (and beside its pictures' files).
constexpr double kPreviewTimeLimit = 1.0;

class DRDrawing : public CSDocument, public DRColorSource {
  Q_OBJECT
 public:
  DRDrawing();
  ~DRDrawing() override;

  // The window controller as the model sees it (the document's
  // windowController(), which it must be); null without one.
  DRDocumentHost* documentHost() const;
  void setDocumentHost(DRDocumentHost* host);
  // The canvas of that window; null without one.
  DRCanvasHost* canvas() const;

  // ---- Content ----

  // The top-level elements.
  const DRElementList& elements() const { return m_elements; }
  // The list handed out to be changed: it counts as changed (the grid is
  // rebuilt at its next use). Changes the one-pass steps below make are
  // followed instead.
  DRElementList& mutableElements() {
    ++m_elementListChanges;
    return m_elements;
  }
  // Takes the elements at the list positions (rising, each below the list's
  // length) out of the list in one pass, in list order; the others close up
  // in place. Nothing is taken when the positions do not fit the list.
  DRElementList takeElements(const std::vector<uint32_t>& positions);
  // Puts the elements into the list at the positions (rising, in the list
  // with them in) in one pass, and owns them: elements coming back where
  // they stood, or new ones. False, with nothing changed or taken over, when
  // the positions do not fit the list or room for them cannot be had.
  bool insertElements(const std::vector<uint32_t>& positions, const std::vector<DRElement*>& elements);
  // The last takeElements() or insertElements() that took effect: the
  // list's change counts before and after it, the positions it emptied or
  // filled and, of a removal, the elements (compared, never followed; an
  // insertion's are not kept: nothing compares them). Whoever measured the
  // list as it stood before can add what came in, or see that what went out
  // came back, instead of measuring it all again. `returned`: an insertion
  // put back, right after it, the very elements the last removal took, at
  // the positions it emptied. `bounds`: of an insertion, the union of the
  // new elements' bounds (bounds(false)) as the grid measured them while
  // filing them; nullopt where it did not.
  struct ElementListStep {
    uint64_t listChangesBefore = UINT64_MAX;
    uint64_t listChanges = UINT64_MAX;
    std::vector<uint32_t> positions;
    std::vector<const DRElement*> elements;
    bool returned = false;
    std::optional<CSRect> bounds;
  };
  const ElementListStep& lastRemoval() const { return m_lastRemoval; }
  const ElementListStep& lastInsertion() const { return m_lastInsertion; }
  // The last reorderElements() that took effect, its change counts alone:
  // the list holds the same elements after it.
  const ElementListStep& lastReorder() const { return m_lastReorder; }
  // Room for `more` elements that the next insertion puts into the list,
  // made on a thread of its own while the caller goes on (making the
  // elements it will put in): the list and the grid then grow at once into
  // memory that is mapped in already. Few elements take no room; any
  // insertion takes the room or drops it.
  void prepareRoomFor(size_t more);
  static constexpr size_t kLeastPreparedRoom = 16384;
  // Puts the elements (nulls left out) at the end of the list, in order;
  // false, and they are gone, when room for them cannot be had. When given,
  // `positions` and `added` get where each went and which it was.
  [[nodiscard]] bool appendElements(DRElementList elements, std::vector<uint32_t>* positions = nullptr,
                                    std::vector<DRElement*>* added = nullptr);
  // Restacks the run of the list from `first`: its element i becomes the one
  // that stood at first + order[i]. False, with nothing changed, when the
  // order is no permutation of a run of the list.
  bool reorderElements(uint32_t first, const std::vector<uint32_t>& order);
  // How many times the list was handed out to be changed.
  uint64_t elementListChanges() const { return m_elementListChanges; }
  QStringList& bitmapGuids() { return m_bitmapGuids; }
  QHash<QString, std::shared_ptr<DRPainting>>& newPaintings() { return m_newPaintings; }
  QList<Kolor>& recentColors() { return m_recentColors; }

  // The grid over the top-level elements' areas, brought up to date with
  // the list. Callers that change an element in place report it before
  // they ask again: noteElementChanged() for the element (a top-level one or
  // a member of a group), noteElementsChanged() with the list positions, or
  // without them when anything may have changed.
  const DRElementIndex& elementIndex() const {
    m_elementIndex.update(m_elements, m_elementListChanges);
    return m_elementIndex;
  }
  void noteElementsChanged() const {
    ++m_elementChanges;
    m_elementIndex.invalidate();
  }
  void noteElementChanged(const DRElement* element) const {
    ++m_elementChanges;
    m_elementIndex.noteChanged(element);
  }
  // Ahead of `count` calls of noteElementChanged(): so many that the grid
  // would be rebuilt leave it so at once, sparing each its look-up.
  void noteElementsChanging(size_t count) const { m_elementIndex.noteChanging(count); }
  void noteElementsChanged(const std::vector<uint32_t>& positions) const {
    ++m_elementChanges;
    m_elementIndex.followChanges(m_elements, m_elementListChanges, positions);
  }
  // Callers that moved elements in place by one offset, changing nothing
  // else, report it here instead (it counts as a change in place too): the
  // grid follows the elements at those list positions (each once) rather
  // than being rebuilt.
  void noteElementsMoved(const std::vector<uint32_t>& positions, CSPoint offset) const {
    ++m_elementChanges;
    m_elementIndex.followMove(m_elements, m_elementListChanges, positions, ConvertMeasurePoint(offset));
  }
  // How many times elements were reported changed in place.
  uint64_t elementChanges() const { return m_elementChanges; }

  // The list positions (rising) of those of the elements (each once) that
  // stand in the list. While they are few beside the list and the grid is
  // current, the grid finds them, visiting the entries near them; otherwise,
  // or when it cannot place one, one walk over the list asks `isSought`
  // (true exactly for the elements) of each.
  template <class IsSought>
  std::vector<uint32_t> positionsOf(const std::vector<DRElement*>& elements, IsSought&& isSought) const {
    std::vector<uint32_t> positions;
    if (elements.empty() || m_elements.empty()) return positions;
    const size_t count = std::min(m_elements.size(), size_t(UINT32_MAX) + 1);
    if (elements.size() <= count / kPositionLookupShare && m_elementIndex.isCurrent(m_elements, m_elementListChanges)) {
      positions.reserve(elements.size());
      if (elementIndex().findPositions(elements, &positions)) {
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        return positions;
      }
      positions.clear();
    }
    positions.reserve(std::min(elements.size(), count));
    size_t position = 0;
    for (; position < count && positions.size() < elements.size(); ++position) {
      if (isSought(m_elements[position].get())) positions.push_back(uint32_t(position));
    }
    m_positionWalks += position;
    return positions;
  }
  // The list entries that positionsOf() walked over and the grid entries it
  // looked at, so far (tests watch it).
  uint64_t positionVisits() const { return m_positionWalks + m_elementIndex.lookupVisits(); }

  // The union of the top-level frames; zero when there are none.
  CSRect frame() const;
  // A painting waiting in newPaintings, else the painting of the last
  // bitmap (groups searched) with that GUID; null when none.
  std::shared_ptr<DRPainting> paintingForGuid(const QString& guid) const;
  static std::shared_ptr<DRPainting> paintingInElements(const DRElementList& elements, const QString& guid);
  // Every GUID's painting as paintingForGuid() answers it, all gathered in
  // one walk of the elements (DRPaintingsByGuid keeps them for a reader).
  QHash<QString, std::shared_ptr<DRPainting>> paintingsByGuid() const;

  bool isPaintingDirty() const { return m_paintingDirty; }
  void setPaintingDirty(bool dirty) { m_paintingDirty = dirty; }
  bool createPreview() const { return m_createPreview; }
  void setCreatePreview(bool create) { m_createPreview = create; }
  const CSImage& backgroundImage() const { return m_backgroundImage; }
  void setBackgroundImage(const CSImage& image) { m_backgroundImage = image; }
  CSRect backgroundLocation() const { return m_backgroundLocation; }
  void setBackgroundLocation(const CSRect& rect) { m_backgroundLocation = rect; }
  double backgroundOpacity() const { return m_backgroundOpacity; }
  void setBackgroundOpacity(double opacity) { m_backgroundOpacity = opacity; }
  bool showPageBreaks() const { return m_showPageBreaks; }
  void setShowPageBreaks(bool show) { m_showPageBreaks = show; }
  bool centerOnPage() const { return m_centerOnPage; }
  void setCenterOnPage(bool center) { m_centerOnPage = center; }
  bool scaleToFit() const { return m_scaleToFit; }
  void setScaleToFit(bool scale) { m_scaleToFit = scale; }
  bool isDupOffsetValid() const { return m_dupOffsetValid; }
  void setDupOffsetValid(bool valid) { m_dupOffsetValid = valid; }
  CSPoint duplicationOffset() const { return m_duplicationOffset; }
  void setDuplicationOffset(CSPoint offset) { m_duplicationOffset = offset; }
  double saveCompression() const { return m_saveCompression; }
  const QString& guid() const { return m_guid; }

  // ---- CSDocument ----

  bool isDirty() const override;
  bool makeBackups() override;
  void prepareToSave(bool flag) override;
  void prepareToClose() override;
  bool saveCore(const QString& path, bool inPlace, CSError* error) override;
  bool savesFolder(const QString& path) override;
  void attachToSavedFile() override;
  bool loadNativeFile(const QString& path) override;
  void revert() override;

  // DRColorSource: the colour of the rendering under a canvas point.
  Kolor kolorAtPoint(const QPointF& point) const override;

  // ---- Image and PDF export ----

  bool saveDrawingToImage(const QString& path, double compression, CSError* error);
  // False without an error for a path the image formats do not cover
  // ("svg"); the compression is chosen as the format and preferences say.
  bool saveImage(const CSImage& image, const QString& path, double compression, CSError* error);
  // The drawing (or the selection while the canvas draws to the clip)
  // rendered at zoom 1: from the area's origin, white margins trimmed, or
  // from (0, 0) with `fromOrigin`. Null without a canvas or content.
  CSImage createDrawingImage(bool fromOrigin);
  // The same trimmed rendering made at the size the image writer would fit
  // it to within side x side pixels, never above one pixel a point: a
  // preview needs no more, and a rendering at full size of a big drawing
  // costs seconds and hundreds of megabytes.
  CSImage createPreviewImage(int side);
  // The same preview begun now and rendered on the pool's threads while the
  // caller goes on, changing nothing the elements draw from until it is
  // finished; finish() answers the image. Destroyed unfinished, it waits
  // for the rendering first. Null when there is nothing to render.
  class PreviewRendering {
   public:
    ~PreviewRendering();
    PreviewRendering(const PreviewRendering&) = delete;
    PreviewRendering& operator=(const PreviewRendering&) = delete;
    CSImage finish();

   private:
    friend class DRDrawing;
    struct State;
    explicit PreviewRendering(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
  };
  std::unique_ptr<PreviewRendering> startPreviewImage(int side);
  // How long (seconds) a preview is drawn in full before what it has not
  // come to is sketched (DrawingRendering::start); 0 for no limit. The
  // same for every drawing, kPreviewTimeLimit unless set.
  static double previewTimeLimit();
  static void setPreviewTimeLimit(double seconds);
  // One page of PDF of the same area; empty when there is none.
  QByteArray pdfOfDrawing();

  // ---- The package (DRDrawingPackage.cpp) ----

  bool saveNative(const QString& path, bool inPlace, CSError* error);
  // Whether the file is a picture in the folder of pictures of a drawing
  // package or an autosave copy (by the extension, in any case), beside its
  // drawing file: saves write those once and never change them in place.
  static bool isPackagePicture(const QString& path);
  // The decoder on the "elements" start tag; reads through its end tag.
  bool importElements(CSXmlDecoder& decoder);
  void loadFonts(CSXmlDecoder& decoder);
  // Empty folder: false at once.
  bool loadImages(CSXmlDecoder& decoder, const QString& folder);
  // The open of a package decodes its pictures on the pool's threads while
  // the records are read and after: what draws a bitmap before its picture
  // is decoded waits for that picture alone, and once all are decoded each
  // bitmap takes its own on this (the window's) thread, between paints, and
  // the missing-images notice follows when one could not be read. This waits
  // for every picture (decoding here those no thread has begun) and has
  // each bitmap take its own now; at once when none is decoding. A save,
  // an export and a print call it before they begin, as should anything
  // that takes the pictures' pixels of many bitmaps (a copy).
  void waitForPictures();

  // ---- Autosave (DRDrawingAutosave.cpp) ----

  void enableAutosave();
  // `fromTimer` false is a forced run (no 5-second quiet rule).
  void autosaveTimerFired(bool fromTimer);
  void forceAutosave() { autosaveTimerFired(false); }
  void releaseAutoSave();
  bool dirtySinceAutoSave() const { return m_dirtySinceAutoSave; }
  void setDirtySinceAutoSave(bool dirty) { m_dirtySinceAutoSave = dirty; }
  bool autosaveRecoveryDoc() const { return m_autosaveRecoveryDoc; }
  void setAutosaveRecoveryDoc(bool recovery) { m_autosaveRecoveryDoc = recovery; }
  bool autosaveFailed() const { return m_autosaveFailed; }
  bool isAutosaving() const { return m_autosaving; }
  const QString& autosaveFile() const { return m_autosaveFile; }
  void setAutosaveFile(const QString& path) { m_autosaveFile = path; }
  bool hasAutosaveTimer() const { return m_autosaveTimer != nullptr; }
  double autosaveTime() const { return m_autosaveTime; }
  void setAutosaveTime(double time) { m_autosaveTime = time; }
  double lastEditTime() const { return m_lastEditTime; }
  void setLastEditTime(double time) { m_lastEditTime = time; }

  // ---- Settings change (DRDrawingChange.cpp) ----

  // Applies "twdraw.settingsChange" user information to the canvas's
  // selection. `willChange`, when given, runs once before the first element
  // changes (never when none does): the caller keeps what is about to change,
  // and answers false to stop the change with nothing changed.
  void change(const QVariantMap& userInfo, DRCanvasHost* canvas, const std::function<bool()>& willChange = {});

 private:
  void normalize(const QVariantMap& userInfo);
  void sleep();
  // Every bitmap of the drawing takes its decoded picture.
  void takeDecodedPictures();
  // On this thread once the pictures the open numbered `generation`
  // started are decoded: each bitmap takes its own and the notice of
  // missing images follows when one is.
  void picturesDecoded(uint64_t generation);
  void stopDecodingPictures();
  // Notes a step of the list that took effect, from the change count before;
  // its elements where given.
  template <class Elements>
  void noteListStep(ElementListStep& step, uint64_t changesBefore, const std::vector<uint32_t>& positions,
                    const Elements* elements);

  DRElementList m_elements;
  mutable DRElementIndex m_elementIndex;
  // The room prepareRoomFor() is making or made.
  struct PreparedRoom;
  std::unique_ptr<PreparedRoom> m_preparedRoom;
  uint64_t m_elementListChanges = 0;
  mutable uint64_t m_elementChanges = 0;
  // positionsOf() asks the grid while the elements are at most this share
  // of the list: beyond it one walk costs less than the lookups.
  static constexpr size_t kPositionLookupShare = 16;
  mutable uint64_t m_positionWalks = 0;
  ElementListStep m_lastRemoval;
  ElementListStep m_lastInsertion;
  ElementListStep m_lastReorder;
  QStringList m_bitmapGuids;
  QHash<QString, std::shared_ptr<DRPainting>> m_newPaintings;
  // The pictures of the last open while they decode, the open's number,
  // whether one was missing when it read the records, and whether the
  // bitmaps took their pictures already.
  std::shared_ptr<DRPictureDecoding> m_pictureDecoding;
  uint64_t m_pictureGeneration = 0;
  bool m_missingImageAtOpen = false;
  bool m_picturesTaken = false;
  QList<Kolor> m_recentColors;
  bool m_paintingDirty = false;
  bool m_createPreview = true;
  CSImage m_backgroundImage;
  CSRect m_backgroundLocation;
  double m_backgroundOpacity = 1.0;
  bool m_showPageBreaks = false;
  bool m_centerOnPage = false;
  bool m_scaleToFit = false;
  bool m_dupOffsetValid = false;
  CSPoint m_duplicationOffset;
  double m_saveCompression = -1.0;
  bool m_dirtySinceAutoSave = false;
  bool m_autosaveRecoveryDoc = false;
  bool m_autosaveFailed = false;
  bool m_autosaving = false;
  QString m_autosaveFile;
  QString m_guid;
  QTimer* m_autosaveTimer = nullptr;
  double m_autosaveTime = 0;
  double m_lastEditTime = 0;
  DRDocumentHost* m_documentHost = nullptr;
  // prepareToClose() ran: the destructor does not close a second time.
  bool m_closed = false;
};

// A drawing's paintings by GUID for a reader of many records that name
// paintings (a paste): gathered in one walk of the elements when first
// asked for, rather than in a walk for each record, and answered as
// paintingForGuid() answers. It holds what the drawing showed then, so it
// lives no longer than the drawing's elements stay as they are.
class DRPaintingsByGuid {
 public:
  // Without a drawing it finds nothing.
  explicit DRPaintingsByGuid(const DRDrawing* drawing) : m_drawing(drawing) {}
  const DRDrawing* drawing() const { return m_drawing; }
  // Null when the drawing shows no painting of that GUID.
  std::shared_ptr<DRPainting> find(const QString& guid);

  // While one lives, the records read on its thread into `paintings`'
  // drawing find the paintings they name there (current()).
  class Scope {
   public:
    explicit Scope(DRPaintingsByGuid* paintings);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    DRPaintingsByGuid* m_previous;
  };
  // The map of the innermost Scope on the calling thread; null outside one.
  static DRPaintingsByGuid* current();

 private:
  const DRDrawing* m_drawing;
  std::optional<QHash<QString, std::shared_ptr<DRPainting>>> m_paintings;
};
