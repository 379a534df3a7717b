// The history stays whole: every step of a mixed run of the editor's
// commands comes back on Undo and Redo, as the drawing's saved records show
// them, no Undo or Redo is refused (which would clear the history) and no
// command's change joins an entry another command opened. A move under each
// kind of later change, then random runs of the commands with runs of Undo
// and Redo in between, from fixed seeds.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "DrawVCFixture.h"
#include "DrawViewFixture.h"
#include "model/DRElementText.h"
#include "model/DRSettingsChange.h"
#include "support/Categories.h"
#include "ui/editor/DRInfobarView.h"
#include "ui/editor/DRTextView.h"
#include "ui/editor/EditorNotifications.h"
#include "ui/editor/SelectionRequests.h"
#include "ui/shell/DRAppClipboardServices.h"

namespace {

constexpr Kolor kRed = MakeKolor(255, 0, 0);
constexpr Kolor kBlue = MakeKolor(0, 0, 255);

class DrawVCHistoryTest : public DrawVCFixture {
 public:
  void SetUp() override {
    DrawVCFixture::SetUp();
    // No ring: every entry stays, so that the history's length tells a new
    // entry from one merged into.
    vc.undoManager().setCapacity(0);
    // The window's info bar, under the canvas: its swatches and menus
    // restyle the selection (and set what new elements take, which the
    // fixture's settings scope puts back).
    infobar = harness.place(new DRInfobarView, QRect(0, kViewport.height(), kViewport.width(), 30));
    infobar->setWindowHost(&host);
    infobar->setDrawing(&drawing);
    infobar->awakeFromNib();
    activate();
    mouse = std::make_unique<CanvasMouse>(canvas);
  }
  void TearDown() override { canvas->normalize(true); }

  void chooseTool(DRTool tool) {
    NotificationCenter::defaultCenter().post(g_toolChangedNotification, canvas->notificationWindow(),
                                             {{g_toolKey, int(tool)}});
  }
  // A shape drawn with the tool from one corner to the other, as the user
  // draws it; the select tool afterwards.
  void draw(DRTool tool, QPointF from, QPointF to) {
    chooseTool(tool);
    mouse->drag(from, to);
    chooseTool(kToolSelect);
  }
  void nudge(int times) {
    canvas->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < times; ++i) QTest::keyClick(canvas, Qt::Key_Right);
  }
  // The selection restyled from the info bar: a fill colour, a line width
  // from its menu (the tag is twice the width in points).
  void fill(Kolor kolor) { infobar->setKolor(kolor, kSwatchFill); }
  void lineWidth(int tag) { infobar->setLineWidth(tag); }
  // A pasted bitmap shows a painting of its own, as the clipboard makes it.
  static void OwnPaintings(DRElement* element) {
    if (auto* group = dynamic_cast<DRElementGroup*>(element)) {
      for (const auto& member : group->subelements()) OwnPaintings(member.get());
    } else if (auto* bitmap = dynamic_cast<DRElementBitmap*>(element)) {
      bitmap->setGuid(GuidString());
      bitmap->setPainting(bitmap->painting());
      if (bitmap->painting()) bitmap->painting()->setGuid(GuidString());
    }
  }
  // Copies of the elements, pasted as the clipboard's element records are.
  void paste(const std::vector<DRElement*>& sources) {
    DRElementList copies;
    CSRect enclosing;
    for (const DRElement* source : sources) {
      std::unique_ptr<DRElement> copy = source->copy();
      if (!copy) continue;
      OwnPaintings(copy.get());
      enclosing = copies.empty() ? copy->frame() : UnionCSRect(enclosing, copy->frame());
      copies.push_back(std::move(copy));
    }
    if (!copies.empty()) canvas->pasteElements(std::move(copies), QPointF(-1, -1), enclosing);
  }
  bool enabled(const char* selector, int tag = 0) {
    auto item = TaggedItem(tag);
    return vc.validateMenuItem(QString::fromLatin1(selector), item.get());
  }
  // Performs the command when the menu would offer it.
  bool command(const char* selector, int tag = 0) {
    if (!enabled(selector, tag)) return false;
    auto item = TaggedItem(tag);
    return vc.performAction(QString::fromLatin1(selector), item.get());
  }

  std::unique_ptr<CanvasMouse> mouse;
  DRInfobarView* infobar = nullptr;
};

// The states a run of changes went through, each as the records show it,
// and the Undo and Redo that walk back and forth through them. The store
// may be a ring: a new entry beyond its capacity drops the oldest state.
class History {
 public:
  explicit History(DrawVCHistoryTest& test) : m_test(test) {
    m_states.push_back(SaveBlocks(test.drawing));
    m_openers.emplace_back();
    m_selections.emplace_back();
    m_redoSelections.emplace_back();
    beforeCommand();
  }

  // What a command may do to the history: a gesture that goes on under one
  // id (a nudge, a drag, a slider, typing, a run of font changes) may merge
  // into the entry on top when the same command opened it; any other
  // command that changes the drawing adds an entry of its own.
  enum class Merge { kNever, kMay };

  // Before a command: the history as it stands.
  void beforeCommand() {
    m_changesBefore = m_test.vc.historyChanges();
    m_countBefore = m_test.vc.undoManager().undoCount();
  }
  // After a change by the command (`what` names it when `command` is empty):
  // a new entry is a new state, opened by that command; one merged into the
  // entry on top replaces that entry's state, and nothing may be lost.
  void noteChange(const std::string& what, Merge merge = Merge::kNever, const std::string& command = {}) {
    const std::string& opener = command.empty() ? what : command;
    struct Next {
      History& history;
      ~Next() { history.beforeCommand(); }
    } next{*this};
    const uint32_t count = m_test.vc.undoManager().undoCount();
    const uint32_t capacity = m_test.vc.undoManager().capacity();
    const uint64_t asked = m_test.vc.historyChanges() - m_changesBefore;
    ASSERT_GE(count, m_at) << what << ": the history was cleared";
    // Every change in place was reported to the grid of element areas.
    checkCaches(what);
    const SavedBlocks now = SaveBlocks(m_test.drawing);
    if (asked == 1 && (count == m_at + 1 || (capacity != 0 && count == capacity && m_at == capacity))) {
      // One entry of its own.
      m_states.resize(m_at + 1);
      m_openers.resize(m_at + 1);
      m_selections.resize(m_at + 1);
      m_redoSelections.resize(m_at + 1);
      if (count == m_at) {
        // The ring let its oldest entry go.
        m_states.erase(m_states.begin());
        m_openers.erase(m_openers.begin());
        m_selections.erase(m_selections.begin());
        m_redoSelections.erase(m_redoSelections.begin());
      } else {
        ++m_at;
      }
      m_states.push_back(now);
      m_openers.push_back(opener);
      m_selections.emplace_back();
      m_redoSelections.emplace_back();
      return;
    }
    ASSERT_EQ(count, m_countBefore) << what << ": " << int64_t(count) - int64_t(m_countBefore) << " entries at once";
    if (now == m_states[m_at]) return;  // nothing changed
    // Changed, with no entry of its own.
    ASSERT_TRUE(merge == Merge::kMay && asked == 0) << what << ": changed without an entry of its own";
    // Merged into the entry on top, which no undo has passed since.
    ASSERT_GT(m_at, 0u) << what << ": changed without an entry";
    ASSERT_EQ(m_states.size(), m_at + 1) << what << ": changed without an entry";
    // A gesture goes on in the entry it opened, never in another command's.
    ASSERT_EQ(m_openers[m_at], opener) << what << ": " << opener << " joined the entry " << m_openers[m_at]
                                       << " opened";
    m_states[m_at] = now;
  }
  bool canUndo() const { return m_at > 0; }
  bool canRedo() const { return m_at + 1 < m_states.size(); }
  void undo(const std::string& what) {
    struct Next {
      History& history;
      ~Next() { history.beforeCommand(); }
    } next{*this};
    ASSERT_TRUE(m_test.vc.undoManager().isUndoAvailable()) << what;
    // Redo puts back the selection Undo found.
    m_redoSelections[m_at] = selection();
    m_test.vc.undoEdit(nullptr);
    --m_at;
    ASSERT_EQ(m_test.vc.undoManager().undoCount(), m_at) << what << ": Undo was refused";
    ASSERT_TRUE(m_test.vc.undoManager().isRedoAvailable()) << what << ": Undo was refused";
    ASSERT_EQ(SaveBlocks(m_test.drawing), m_states[m_at]) << what;
    // The selection the entry was opened with, the same at every Undo.
    std::optional<std::vector<size_t>>& opened = m_selections[m_at + 1];
    if (opened)
      ASSERT_EQ(selection(), *opened) << what << ": another selection than at the last Undo";
    else
      opened = selection();
    checkCaches(what);
  }
  void redo(const std::string& what) {
    struct Next {
      History& history;
      ~Next() { history.beforeCommand(); }
    } next{*this};
    ASSERT_TRUE(m_test.vc.undoManager().isRedoAvailable()) << what;
    m_test.vc.redoEdit(nullptr);
    ++m_at;
    ASSERT_EQ(m_test.vc.undoManager().undoCount(), m_at) << what << ": Redo was refused";
    ASSERT_EQ(SaveBlocks(m_test.drawing), m_states[m_at]) << what;
    ASSERT_EQ(selection(), m_redoSelections[m_at]) << what << ": another selection than the Undo found";
    checkCaches(what);
  }
  size_t at() const { return m_at; }
  // Up to `times` Undos (Redos with `redo`), each checked, each named in the
  // log.
  void walk(bool redo, size_t times, std::string* log) {
    for (size_t i = 0; i < times && (redo ? canRedo() : canUndo()); ++i) {
      *log += redo ? " redo" : " undo";
      if (redo)
        this->redo(*log);
      else
        undo(*log);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

 private:
  // The selection, as the list positions of its elements in selecting
  // order; an element not in the list counts as the list's length.
  std::vector<size_t> selection() const {
    const DRElementList& list = m_test.drawing.elements();
    std::vector<size_t> positions;
    for (const DRElement* element : m_test.canvas->selection()) {
      const auto found = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.get() == element; });
      positions.push_back(size_t(found - list.begin()));
    }
    return positions;
  }
  // The grid of element areas and the canvas's measure of the drawing
  // followed the Undo or Redo.
  void checkCaches(const std::string& what) { ASSERT_TRUE(m_test.vc.cachesAgree()) << what; }

  DrawVCHistoryTest& m_test;
  std::vector<SavedBlocks> m_states;
  // The command that opened each entry (none for the start).
  std::vector<std::string> m_openers;
  // Per entry (from 1): the selection its Undo puts back, once seen, and
  // the one its Redo puts back.
  std::vector<std::optional<std::vector<size_t>>> m_selections;
  std::vector<std::vector<size_t>> m_redoSelections;
  uint32_t m_at = 0;
  uint64_t m_changesBefore = 0;
  uint32_t m_countBefore = 0;
};

// Draw D, select it, move it by two nudges or a drag, make a change of one
// kind above the move, then Undo to the start and Redo to the end: each
// step comes back and the history stays whole.
TEST_F(DrawVCHistoryTest, AMoveStaysUndoableUnderEveryKindOfLaterChange) {
  struct Later {
    const char* name;
    std::function<void(DrawVCHistoryTest&, History&, DRElement*)> change;
  };
  const auto drawE = [](DrawVCHistoryTest& t, History& history) {
    t.draw(kToolRectangle, QPointF(200, 40), QPointF(260, 90));
    history.noteChange("draw E");
  };
  const Later laters[] = {
      {"add", [&](DrawVCHistoryTest& t, History& history, DRElement*) { drawE(t, history); }},
      {"paste",
       [](DrawVCHistoryTest& t, History& history, DRElement* d) {
         t.paste({d});
         history.noteChange("paste");
       }},
      {"style",
       [](DrawVCHistoryTest& t, History& history, DRElement*) {
         t.fill(kRed);
         history.noteChange("fill");
       }},
      {"group",
       [&](DrawVCHistoryTest& t, History& history, DRElement*) {
         drawE(t, history);
         t.select({0, 1});
         ASSERT_TRUE(t.command("group:"));
         history.noteChange("group");
       }},
      {"arrange",
       [&](DrawVCHistoryTest& t, History& history, DRElement*) {
         drawE(t, history);
         t.select({0});
         ASSERT_TRUE(t.command("bringFront:"));
         history.noteChange("bring to front");
       }},
  };
  for (const bool drag : {false, true}) {
    for (const Later& later : laters) {
      SCOPED_TRACE(std::string(drag ? "drag" : "nudge") + ", then " + later.name);
      clearDrawing();
      vc.clearUndo();
      History history(*this);
      draw(kToolRectangle, QPointF(40, 40), QPointF(120, 100));
      history.noteChange("draw D");
      ASSERT_EQ(drawing.elements().size(), 1u);
      DRElement* d = drawing.elements()[0].get();
      // A click on its edge selects it.
      mouse->click(QPointF(40, 70));
      ASSERT_EQ(canvas->selection(), std::vector<DRElement*>{d});
      if (drag)
        mouse->drag(QPointF(40, 70), QPointF(60, 82));
      else
        nudge(2);
      history.noteChange("move D");
      ASSERT_EQ(undoTitle(), QStringLiteral("Undo Move"));
      later.change(*this, history, d);
      if (HasFatalFailure()) return;

      std::string log;
      history.walk(false, SIZE_MAX, &log);
      if (HasFatalFailure()) return;
      EXPECT_FALSE(vc.undoManager().isUndoAvailable());
      history.walk(true, SIZE_MAX, &log);
      if (HasFatalFailure()) return;
      EXPECT_FALSE(vc.undoManager().isRedoAvailable());
    }
  }
}

// A text left blank when typing ends goes: a new one with its own "Add
// Object" entry while that is the latest, an existing one into its typing
// run's entry; when another entry was opened since (a fill chosen while the
// new text was typed), the removal takes an entry of its own and the other
// entry stays as it was.
TEST_F(DrawVCHistoryTest, ABlankTextGoesUnderItsOwnEntryNeverAnothers) {
  addRect(QRectF(200, 40, 60, 40));
  chooseTool(kToolText);
  mouse->click(QPointF(60, 60));
  ASSERT_NE(canvas->typingView(), nullptr);
  ASSERT_EQ(drawing.elements().size(), 2u);
  ASSERT_EQ(undoTitle(), QStringLiteral("Undo Add Object"));
  fill(kRed);
  ASSERT_EQ(undoTitle(), QStringLiteral("Undo Fill Color"));
  const uint32_t entries = vc.undoManager().undoCount();
  canvas->normalize(true);
  chooseTool(kToolSelect);
  ASSERT_EQ(drawing.elements().size(), 1u);
  EXPECT_EQ(vc.undoManager().undoCount(), entries + 1);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Delete"));
  vc.undoEdit(nullptr);
  EXPECT_EQ(drawing.elements().size(), 2u);
  EXPECT_EQ(undoTitle(), QStringLiteral("Undo Fill Color"));
  EXPECT_TRUE(vc.cachesAgree());
}

// ---- Random runs of the commands ----------------------------------------------------------------

class DrawVCHistoryWalk : public DrawVCHistoryTest, public ::testing::WithParamInterface<uint32_t> {
 public:
  uint32_t random(uint32_t below) { return below == 0 ? 0 : uint32_t(m_random() % below); }
  size_t count() const { return drawing.elements().size(); }
  DRElement* at(size_t position) const { return drawing.elements()[position].get(); }

  // Selects `wanted` elements (fewer when there are fewer) at random, in a
  // random order; false when there are none.
  bool selectSome(size_t wanted) {
    std::vector<size_t> positions(count());
    for (size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    std::vector<DRElement*> chosen;
    while (chosen.size() < wanted && !positions.empty()) {
      const size_t k = random(uint32_t(positions.size()));
      chosen.push_back(at(positions[k]));
      positions.erase(positions.begin() + std::ptrdiff_t(k));
    }
    canvas->setSelection(chosen);
    canvas->selectionDidChange();
    return !chosen.empty();
  }
  // A top-level element of the kind the predicate takes, at random; null
  // when there is none.
  DRElement* pick(const std::function<bool(const DRElement*)>& predicate) {
    std::vector<DRElement*> found;
    for (size_t i = 0; i < count(); ++i) {
      if (at(i) && predicate(at(i))) found.push_back(at(i));
    }
    return found.empty() ? nullptr : found[random(uint32_t(found.size()))];
  }
  // Well inside the view, unturned: a mouse gesture reaches all of it.
  static bool InView(const DRElement* element) {
    const QRectF frame = ConvertMeasureRect(element->frame());
    return element->rotation() == 0 && frame.left() >= 8 && frame.top() >= 8 && frame.right() <= 380 &&
           frame.bottom() <= 280 && frame.width() >= 12 && frame.height() >= 12;
  }
  QPointF somewhere() { return QPointF(20 + random(280), 20 + random(200)); }
  // The bitmaps of the drawing, those in groups included.
  std::vector<DRElementBitmap*> bitmaps() const {
    std::vector<DRElementBitmap*> found;
    const std::function<void(const DRElementList&)> walk = [&](const DRElementList& list) {
      for (const auto& element : list) {
        if (auto* bitmap = dynamic_cast<DRElementBitmap*>(element.get()))
          found.push_back(bitmap);
        else if (auto* group = dynamic_cast<DRElementGroup*>(element.get()))
          walk(group->subelements());
      }
    };
    walk(drawing.elements());
    return found;
  }

  // The selected texts' elements, up to `wanted` of them at random; false
  // when there are none.
  bool selectTexts(size_t wanted) {
    std::vector<DRElement*> texts;
    for (size_t i = 0; i < count(); ++i) {
      if (at(i) && at(i)->elementType() == kElementText) texts.push_back(at(i));
    }
    std::vector<DRElement*> chosen;
    while (chosen.size() < wanted && !texts.empty()) {
      const size_t k = random(uint32_t(texts.size()));
      chosen.push_back(texts[k]);
      texts.erase(texts.begin() + std::ptrdiff_t(k));
    }
    canvas->setSelection(chosen);
    canvas->selectionDidChange();
    return !chosen.empty();
  }
  // A bitmap showing a painting no other bitmap shows (a duplicated group
  // shares its members' paintings): one tab, one element. Null when none.
  DRElementBitmap* lonePainting() {
    const std::vector<DRElementBitmap*> found = bitmaps();
    if (found.empty()) return nullptr;
    DRElementBitmap* bitmap = found[random(uint32_t(found.size()))];
    if (!bitmap->painting()) return nullptr;
    const QString guid = bitmap->painting()->guid();
    if (std::count_if(found.begin(), found.end(), [&](const DRElementBitmap* other) {
          return other->painting() && other->painting()->guid() == guid;
        }) > 1)
      return nullptr;
    return bitmap;
  }
  // The painting tab hands an edited painting back to its bitmap.
  void paintingBack(DRElementBitmap* bitmap) { DrawVCFixture::paintingBack(bitmap, qRgba(int(random(256)), 200, 40, 255)); }

  // Random commands, with Undo and Redo runs between them, from the seed:
  // every state comes back and no Undo or Redo is refused.
  void walk(uint32_t seed, int steps);

  // The commands: each answers whether it ran.
  struct Command {
    const char* name;
    History::Merge merge;
    std::function<bool(DrawVCHistoryWalk&)> run;
  };
  static const std::vector<Command>& Commands();

  std::mt19937 m_random;
};

const std::vector<DrawVCHistoryWalk::Command>& DrawVCHistoryWalk::Commands() {
  using W = DrawVCHistoryWalk;
  static const std::vector<Command> commands = {
      {"add", History::Merge::kNever,
       [](W& w) {
         static constexpr DRTool kTools[] = {kToolRectangle, kToolEllipse, kToolLine};
         const QPointF from = w.somewhere();
         w.draw(kTools[w.random(3)], from, from + QPointF(20 + w.random(60), 16 + w.random(50)));
         return true;
       }},
      {"add text", History::Merge::kNever,
       [](W& w) {
         w.chooseTool(kToolText);
         w.mouse->click(w.somewhere());
         if (auto* editor = qobject_cast<DRTextView*>(w.canvas->typingView())) QTest::keyClicks(editor, "Note");
         w.chooseTool(kToolSelect);
         return true;
       }},
      {"delete", History::Merge::kNever, [](W& w) { return w.selectSome(1 + w.random(2)) && w.command("delete:"); }},
      {"cut", History::Merge::kNever, [](W& w) { return w.selectSome(1 + w.random(2)) && w.command("cut:"); }},
      {"paste", History::Merge::kNever,
       [](W& w) {
         if (!w.selectSome(1 + w.random(2))) return false;
         w.paste(w.canvas->selection());
         return true;
       }},
      {"duplicate", History::Merge::kNever,
       [](W& w) { return w.selectSome(1 + w.random(2)) && w.command("duplicate:"); }},
      {"group", History::Merge::kNever, [](W& w) { return w.selectSome(2 + w.random(2)) && w.command("group:"); }},
      {"ungroup", History::Merge::kNever,
       [](W& w) {
         DRElement* group = w.pick([](const DRElement* e) { return e->elementType() == kElementGroup; });
         if (!group) return false;
         w.canvas->setSelection({group});
         w.canvas->selectionDidChange();
         return w.command("ungroup:");
       }},
      {"arrange", History::Merge::kNever,
       [](W& w) {
         static constexpr const char* kSelectors[] = {
             "bringForward:", "bringFront:", "sendBackward:", "sendBack:", "orderToSelection:"};
         return w.selectSome(1 + w.random(3)) && w.command(kSelectors[w.random(5)], int(w.random(2)));
       }},
      {"align", History::Merge::kNever,
       [](W& w) {
         if (!w.selectSome(2 + w.random(2))) return false;
         w.vc.alignX(int(w.random(5)), int(w.random(5)));
         return true;
       }},
      {"flip", History::Merge::kNever,
       [](W& w) { return w.selectSome(1 + w.random(3)) && w.command("flip:", int(w.random(2))); }},
      {"rotate", History::Merge::kNever,
       [](W& w) { return w.selectSome(1 + w.random(2)) && w.command("rotateFixed:", 90); }},
      {"resize", History::Merge::kNever,
       [](W& w) {
         DRElement* element = w.pick([](const DRElement* e) {
           return InView(e) && e->elementType() != kElementGroup && e->elementType() != kElementLine &&
                  e->elementType() != kElementText;
         });
         if (!element) return false;
         w.canvas->setSelection({element});
         w.canvas->selectionDidChange();
         // The bottom-right dot, pulled out.
         const QPointF corner = ConvertMeasureRect(element->frame()).bottomRight();
         w.mouse->drag(corner, corner + QPointF(6 + w.random(20), 4 + w.random(20)));
         return true;
       }},
      {"line width", History::Merge::kMay,
       [](W& w) {
         if (!w.selectSome(1 + w.random(2))) return false;
         w.lineWidth(2 * int(1 + w.random(6)));
         return true;
       }},
      {"fill", History::Merge::kMay,
       [](W& w) {
         if (!w.selectSome(1 + w.random(2))) return false;
         w.fill(w.random(2) ? kRed : kBlue);
         return true;
       }},
      {"type", History::Merge::kMay,
       [](W& w) {
         auto* text = dynamic_cast<DRElementText*>(
             w.pick([](const DRElement* e) { return e->elementType() == kElementText && InView(e); }));
         if (!text) return false;
         w.canvas->startTyping(text, nullptr);
         auto* editor = qobject_cast<DRTextView*>(w.canvas->typingView());
         if (!editor) return false;
         QTest::keyClicks(editor, w.random(2) ? "ab" : " x");
         w.canvas->normalize(true);
         return true;
       }},
      {"nudge", History::Merge::kMay,
       [](W& w) {
         if (!w.selectSome(1 + w.random(2))) return false;
         w.nudge(1 + int(w.random(3)));
         return true;
       }},
      {"drag", History::Merge::kMay,
       [](W& w) {
         DRElement* element = w.pick(InView);
         if (!element) return false;
         const QPointF centre = ConvertMeasureRect(element->frame()).center();
         w.mouse->drag(centre, centre + QPointF(int(w.random(30)) - 15, int(w.random(30)) - 10));
         return true;
       }},
      {"convert to painting", History::Merge::kNever,
       [](W& w) { return w.selectSome(1 + w.random(2)) && w.command("makePainting:"); }},
      {"painting back", History::Merge::kNever,
       [](W& w) {
         DRElementBitmap* bitmap = w.lonePainting();
         if (!bitmap) return false;
         w.paintingBack(bitmap);
         return true;
       }},
      {"move pixels", History::Merge::kNever,
       [](W& w) {
         // Pixels moved out of a painting: one entry takes the painting
         // written back without them and the bitmap made of them.
         DRElementBitmap* bitmap = w.lonePainting();
         if (!bitmap) return false;
         QImage pixels(6, 4, QImage::Format_ARGB32_Premultiplied);
         pixels.fill(qRgba(40, 60, int(w.random(256)), 255));
         const QPointF at = w.somewhere();
         return w.vc.movePixels([&] { w.paintingBack(bitmap); }, CSImage::initWithCGImage(pixels, QSizeF(0, 0)),
                                at.x(), at.y()) != nullptr;
       }},
      {"font", History::Merge::kMay,
       [](W& w) {
         if (!w.selectTexts(1 + w.random(2))) return false;
         const bool bold = w.random(2) != 0;
         const qreal size = 9 + w.random(12);
         w.vc.changeFont([bold, size](const QFont& font) {
           QFont changed = font;
           changed.setBold(bold);
           changed.setPointSizeF(size);
           return changed;
         });
         return true;
       }},
      {"font size", History::Merge::kMay,
       [](W& w) { return w.selectTexts(1 + w.random(2)) && w.command("resizeFont:", int(w.random(2))); }},
      {"combine text", History::Merge::kNever,
       [](W& w) { return w.selectTexts(2 + w.random(2)) && w.command("combineText:"); }},
      {"clipboard paste", History::Merge::kNever,
       [](W& w) {
         // What the clipboard holds, pasted by the application's clipboard
         // code: a text, or a picture.
         QMimeData* data = new QMimeData;
         if (w.random(2)) {
           data->setText(QStringLiteral("Pasted %1").arg(w.random(100)));
         } else {
           QImage picture(10, 8, QImage::Format_ARGB32_Premultiplied);
           picture.fill(qRgba(int(w.random(256)), 120, 200, 255));
           data->setImageData(picture);
         }
         QApplication::clipboard()->setMimeData(data);
         SetClipboardServices(&DRAppClipboardServices::shared());
         w.vc.paste(nullptr);
         SetClipboardServices(&w.clipboard);
         return true;
       }},
  };
  return commands;
}

void DrawVCHistoryWalk::walk(uint32_t seed, int steps) {
  m_random.seed(seed);
  // The caches checked after every Undo and Redo, in every build.
  const UndoCacheCheck checked(true);
  placeImagesUnderTheirEntry();
  addRect(QRectF(20, 20, 60, 40))->setFillKolor(kBlue);
  addEllipse(QRectF(120, 30, 50, 50))->setFillKolor(kRed);
  addPolygon(QRectF(200, 40, 60, 50));
  add(Shape<DRElementText>(QRectF(40, 120, 120, 20)))->setText(QStringLiteral("Hello"));
  add(Shape<DRElementText>(QRectF(200, 220, 100, 20)))->setText(QStringLiteral("World"));
  addBitmap(QRectF(220, 140, 40, 30));
  addGroup(QRectF(60, 200, 80, 40));
  canvas->setDrawingFrame();
  History history(*this);
  std::string log;
  for (int step = 0; step < steps; ++step) {
    const uint32_t roll = random(10);
    if ((roll < 2 && history.canUndo()) || (roll == 2 && history.canRedo())) {
      history.walk(roll == 2, 1 + random(3), &log);
      if (HasFatalFailure()) return;
      continue;
    }
    const Command& command = Commands()[random(uint32_t(Commands().size()))];
    history.beforeCommand();
    if (!command.run(*this)) continue;
    log += std::string(" ") + command.name;
    history.noteChange(log, command.merge, command.name);
    if (HasFatalFailure()) return;
  }
  // Back to the start and forward to the end, the whole way.
  history.walk(false, SIZE_MAX, &log);
  if (HasFatalFailure()) return;
  history.walk(true, SIZE_MAX, &log);
}

TEST_P(DrawVCHistoryWalk, EveryStateComesBackAndNoUndoIsRefused) {
  walk(GetParam(), 40);
}

// The store as the application sizes it: the oldest entries leave the ring
// while the walk goes on, and those it keeps still take the drawing back.
TEST_F(DrawVCHistoryWalk, TheRingOfEntriesKeepsWhatItHolds) {
  vc.undoManager().setCapacity(CSUndoManager::kDefaultCapacity);
  walk(55, 70);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DrawVCHistoryWalk, ::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u));

}  // namespace
