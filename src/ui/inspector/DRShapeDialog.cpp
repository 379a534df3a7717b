/*
 * Offers a sheet of stock closed shapes, read once from a drawing file and grouped into
 * categories, and pastes the chosen one into the current drawing view. A class-wide store holds
 * the loaded categories, the current category, a path override and a beep hook; every sheet shares
 * it, so the category chosen in one sheet is where the next one opens. runSheetForWindow loads the
 * store before building a sheet, and the sheet reads it through the picture collection's delegate
 * calls, drawing and caching one sample per shape in m_samples. Selecting a picture copies that
 * shape into m_currentElement, and apply pastes a further copy styled with the user's current line
 * and fill settings.
 */
#include "ui/inspector/DRShapeDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "model/DRDrawing.h"
#include "model/DRElementClosed.h"
#include "model/DRLineInfo.h"
#include "model/DRSettings.h"
#include "support/ImageFunctions.h"
#include "ui/editor/DRDrawVC.h"
#include "ui/editor/DRDrawView.h"
#include "ui/editor/DREditorWindowHost.h"
#include "ui/inspector/CSSegmentedControl.h"

namespace {

// One category: the name before the hyphen in the shapes' notes, and the shapes it owns, sorted by
// the number after the hyphen.
struct StockCategory {
  QString name;
  std::vector<std::unique_ptr<DRElementClosed>> shapes;
};

// loaded stops a second read of the file; currentCategory outlives each sheet and is clamped into
// range when the shapes are loaded.
struct StockShapes {
  bool loaded = false;
  std::vector<StockCategory> categories;
  int64_t currentCategory = 0;
  QString path;  // empty: beside the executable
  std::function<void()> beep;
};

// A function-local static, made on first use and shared by every sheet.
StockShapes& Stock() {
  static StockShapes stock;
  return stock;
}

// A hook set through setBeepFunction takes the place of the system beep.
void Beep() {
  if (Stock().beep) {
    Stock().beep();
  } else {
    QApplication::beep();
  }
}

// Every stock shape's sample is drawn with this gradient, running from the start colour at 0 to
// the end colour at 1.
DRGradient StockGradient() {
  DRGradient gradient;
  gradient.setKolor(DRShapeDialog::kStockGradientStart, 0);
  gradient.setKolor(DRShapeDialog::kStockGradientEnd, 1);
  return gradient;
}

// The shapes of a drawing grouped by the category their notes name
// ("category-order"); elements without a hyphen or that are not closed
// shapes are left out.
std::vector<StockCategory> CategoriesOfDrawing(DRDrawing& drawing) {
  std::vector<StockCategory> categories;
  const DRGradient gradient = StockGradient();
  for (std::unique_ptr<DRElement>& element : drawing.mutableElements()) {
    // A note "Circles-3" splits into "Circles" and "3"; "Circles-3-b" gives three parts, and only
    // the first two are used.
    const QStringList parts = element->notes().split(QLatin1Char('-'));
    if (parts.size() < 2) continue;
    auto* closed = dynamic_cast<DRElementClosed*>(element.get());
    if (!closed) continue;
    // A linear search by exact name, so shapes whose notes name the same category join one list in
    // the order the drawing holds them.
    auto found = std::find_if(categories.begin(), categories.end(),
                              [&](const StockCategory& category) { return category.name == parts[0]; });
    if (found == categories.end()) {
      categories.push_back(StockCategory{parts[0], {}});
      found = categories.end() - 1;
    }
    bool ok = false;
    // " 7" trims to 7; a part that is not a number, such as "x", gives sort index 0.
    const qulonglong order = parts[1].trimmed().toULongLong(&ok);
    closed->setSortIndex(ok ? order : 0);
    // The sample look: the stock gradient, no fill colour and a black line of the stock width;
    // apply replaces all of these before pasting.
    closed->setGradient(gradient);
    closed->setFillKolor(g_nilKolor);
    DRLineInfo line = closed->lineInfo().value_or(DRLineInfo());
    line.setKolorWithoutRegistering(g_blackKolor);
    line.setWidth(DRShapeDialog::kStockLineWidth);
    closed->setLineInfo(line);
    // The category takes ownership and the drawing's list keeps a null entry, so the drawing,
    // destroyed when loading ends, does not delete the shape.
    element.release();
    found->shapes.emplace_back(closed);
  }
  // Categories are ordered by name ignoring case; the stable sort keeps names that differ only in
  // case in the order they first appeared.
  std::stable_sort(categories.begin(), categories.end(), [](const StockCategory& a, const StockCategory& b) {
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
  });
  for (StockCategory& category : categories) {
    // Shapes with equal numbers, including every one whose number did not parse, keep their order
    // in the drawing.
    std::stable_sort(category.shapes.begin(), category.shapes.end(),
                     [](const auto& a, const auto& b) { return a->sortIndex() < b->sortIndex(); });
  }
  return categories;
}

}  // namespace

// ---- Class-wide shapes ----------------------------------------------------------

QString DRShapeDialog::stockShapesName() {
  return QStringLiteral("Stock Shapes.") + g_drawingExtension;
}

QString DRShapeDialog::stockShapesPath() {
  // A set override wins even when no file lies there.
  if (!Stock().path.isEmpty()) return Stock().path;
  return stockShapesPathFor(QCoreApplication::applicationDirPath());
}

// Looks beside the program first, then in ../share/twdraw; with neither present it answers the
// path beside the program, where loadStockShapes then finds nothing. A program in /usr/bin looks
// in /usr/share/twdraw.
QString DRShapeDialog::stockShapesPathFor(const QString& programFolder) {
  const QDir folder(programFolder);
  const QString beside = folder.filePath(stockShapesName());
  if (QFileInfo::exists(beside)) return beside;
  const QString installed = QDir::cleanPath(folder.filePath(QStringLiteral("../share/twdraw/") + stockShapesName()));
  return QFileInfo::exists(installed) ? installed : beside;
}

void DRShapeDialog::setStockShapesPath(const QString& path) {
  Stock().path = path;
}

// The next loadStockShapes reads the file again.
void DRShapeDialog::resetStockShapes() {
  Stock().loaded = false;
  Stock().categories.clear();
  Stock().currentCategory = 0;
}

void DRShapeDialog::setBeepFunction(std::function<void()> function) {
  Stock().beep = std::move(function);
}

// Once loaded, later calls answer true without reading, even after the path changed, until
// resetStockShapes.
bool DRShapeDialog::loadStockShapes() {
  StockShapes& stock = Stock();
  if (stock.loaded) return true;
  const QString path = stockShapesPath();
  // A missing package is no error to report: the sheet just does not open.
  if (!QFileInfo::exists(path)) return false;
  auto drawing = std::make_unique<DRDrawing>();
  if (!drawing->loadNativeFile(path)) return false;
  std::vector<StockCategory> categories = CategoriesOfDrawing(*drawing);
  // A drawing with no qualifying shapes counts as a failure, and the store stays unloaded.
  if (categories.empty()) return false;
  stock.categories = std::move(categories);
  // A category kept from before is brought into range: with 3 categories, a stored 5 becomes 2.
  // categories is not empty here, so the upper bound is at least 0.
  stock.currentCategory = std::clamp<int64_t>(stock.currentCategory, 0, int64_t(stock.categories.size()) - 1);
  stock.loaded = true;
  return true;
}

QStringList DRShapeDialog::categoryNames() {
  QStringList names;
  for (const StockCategory& category : Stock().categories) names << category.name;
  return names;
}

int64_t DRShapeDialog::currentCategory() {
  return Stock().currentCategory;
}

// With no shapes to show, the sheet does not open: a beep and a null answer.
DRShapeDialog* DRShapeDialog::runSheetForWindow(DREditorWindowHost* drawController) {
  if (!loadStockShapes()) {
    Beep();
    return nullptr;
  }
  return runSheet<DRShapeDialog>(drawController);
}

// ---- The sheet ------------------------------------------------------------------

DRShapeDialog::DRShapeDialog(DREditorWindowHost* drawController) : DRSheetController(drawController, kHelpTopic) {
  setWindowTitle(tr("Insert Shape"));
  // Room for more shapes at a time.
  setResizable(true);
  auto* layout = new QVBoxLayout(this);
  m_categoryControl = new CSSegmentedControl(this);
  m_categoryControl->setTrackingMode(CSSegmentedControl::TrackingMode::kSelectOne);
  layout->addWidget(m_categoryControl, 0, Qt::AlignHCenter);
  m_shapeList = new CSPictureCollection;
  QScrollArea* area = m_shapeList->placeInScrollArea(this);
  // Wide enough for four pictures with their gaps, a border and a vertical scroll bar; tall enough
  // for two and a half rows.
  area->setMinimumSize(4 * int(kPictureSize + CSPictureCollection::kGap) + 2 +
                           style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2,
                       int(2.5 * (kPictureSize + CSPictureCollection::kGap)));
  layout->addWidget(area, 1);
  addButtonRow(layout);
  connect(m_categoryControl, &CSSegmentedControl::activated, this, &DRShapeDialog::changeCategory);
  resize(sizeHint());
  // The delegate must be set before awakeFromNib reloads the collection, which asks it for counts
  // and pictures.
  m_shapeList->setDelegate(this);
  awakeFromNib();
  m_shapeList->setFocus();
}

DRShapeDialog::~DRShapeDialog() {
  // The collection may still paint or ask while it goes.
  if (m_shapeList) m_shapeList->setDelegate(nullptr);
}

// Fills the segments with the category names, selects the stored category, sizes the sample cache
// to its shapes and selects the first one; an empty category selects nothing.
void DRShapeDialog::awakeFromNib() {
  const StockShapes& stock = Stock();
  m_categoryControl->setSegmentCount(int(stock.categories.size()));
  for (size_t i = 0; i < stock.categories.size(); ++i) m_categoryControl->setLabel(stock.categories[i].name, int(i));
  m_categoryControl->setSelectedSegment(int(stock.currentCategory));
  m_samples.assign(currentShapes().size(), std::nullopt);
  m_shapeList->reloadData();
  selectElement(0);
}

// Non-owning pointers into the store; a category out of range gives an empty list.
std::vector<DRElementClosed*> DRShapeDialog::shapesInCategory(int64_t category) {
  std::vector<DRElementClosed*> shapes;
  const StockShapes& stock = Stock();
  if (category < 0 || category >= int64_t(stock.categories.size())) return shapes;
  for (const auto& shape : stock.categories[size_t(category)].shapes) shapes.push_back(shape.get());
  return shapes;
}

std::vector<DRElementClosed*> DRShapeDialog::currentShapes() const {
  return shapesInCategory(Stock().currentCategory);
}

// Out-of-range segments are ignored; the chosen category is kept in the shared store.
void DRShapeDialog::changeCategory(int segment) {
  if (segment < 0 || segment >= int(Stock().categories.size())) return;
  Stock().currentCategory = segment;
  m_samples.assign(currentShapes().size(), std::nullopt);
  m_shapeList->reloadData();
  selectElement(0);
}

// Keeps a copy, not the stock shape; a copy that is not a closed shape leaves the previous choice
// in place.
void DRShapeDialog::selectElement(int64_t index) {
  const std::vector<DRElementClosed*> shapes = currentShapes();
  if (index < 0 || index >= int64_t(shapes.size())) return;
  std::unique_ptr<DRElement> copy = shapes[size_t(index)]->copy();
  if (auto* closed = dynamic_cast<DRElementClosed*>(copy.get())) {
    copy.release();
    m_currentElement.reset(closed);
  }
}

// reset is not used; finish runs whether or not anything was pasted.
void DRShapeDialog::apply(bool reset) {
  (void)reset;
  if (m_currentElement) {
    auto* drawVC = dynamic_cast<DRDrawVC*>(currentVC());
    if (drawVC && drawVC->view()) {
      // m_currentElement is only ever set from copies that cast to DRElementClosed.
      std::unique_ptr<DRElementClosed> shape(static_cast<DRElementClosed*>(m_currentElement->copy().release()));
      DRSettings& settings = DRSettings::sharedInstance();
      shape->setGradient(std::nullopt);
      shape->setLineInfo(settings.lineInfo());
      shape->setFillKolor(settings.fillKolor());
      // The notes held the "category-order" text; the gradient and stock line are swapped for the
      // user's settings.
      shape->setNotes(QString());
      shape->setConstrained(true);
      const CSRect frame = shape->frame();
      DRElementList elements;
      elements.push_back(std::move(shape));
      drawVC->view()->pasteElements(std::move(elements), QPointF(-1, -1), frame);
    }
  }
  finish();
}

// ---- Collection delegate --------------------------------------------------------

int64_t DRShapeDialog::numberOfPicturesInCollection(CSPictureCollection* collection) {
  (void)collection;
  return int64_t(currentShapes().size());
}

// Draws the shape into a square image of kPictureSize points; a null shape, an image that could
// not be made or a failed focus lock gives an empty image.
CSImage DRShapeDialog::sampleForShape(DRElementClosed* shape) {
  CSImage image = CSImage::initWithSize(QSizeF(kPictureSize, kPictureSize));
  if (image.isNull() || !shape) return {};
  if (!LockImageFocus(&image)) return {};
  // The image's painter is already y-down, as the drawing is.
  shape->drawSampleInRect(QRectF(0, 0, kPictureSize, kPictureSize));
  UnlockImageFocus(&image);
  return image;
}

// Samples are drawn on first request and cached; a cache whose size no longer matches the shape
// count is emptied first.
CSImage DRShapeDialog::pictureCollectionPictureAtIndex(CSPictureCollection* collection, int64_t index) {
  (void)collection;
  const std::vector<DRElementClosed*> shapes = currentShapes();
  if (index < 0 || index >= int64_t(shapes.size())) return {};
  if (m_samples.size() != shapes.size()) m_samples.assign(shapes.size(), std::nullopt);
  std::optional<CSImage>& sample = m_samples[size_t(index)];
  if (!sample) sample = sampleForShape(shapes[size_t(index)]);
  return *sample;
}

double DRShapeDialog::pictureCollectionImageSize(CSPictureCollection* collection) {
  (void)collection;
  return kPictureSize;
}

// std::set is ordered, so the lowest selected index is chosen.
void DRShapeDialog::pictureCollectionSelectionChanged(CSPictureCollection* collection) {
  const std::set<int64_t> selection = collection->selectedIndexes();
  if (!selection.empty()) selectElement(*selection.begin());
}

// A double click acts as OK.
void DRShapeDialog::pictureCollectionDoubleClick(CSPictureCollection* collection) {
  (void)collection;
  handleOK();
}
