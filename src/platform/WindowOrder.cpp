/*
 * Keeps the activation order of the application's top-level windows and the tab groups they form.
 * focusChanged feeds orderFront. orderFront tracks the window, which gives it a one-member group,
 * moves it to the head of m_order, and the first time only lets it join the group of the
 * front-most visible window with the same identifier. Windows are held by QPointer in m_order,
 * m_seen, m_orderedIn and each group's m_windows. When a window is destroyed, prune drops the
 * cleared entries and deletes groups left empty. A window's identifier and mode are dynamic
 * properties on the QWindow itself; the preference source and the can-tab predicate are
 * process-wide statics.
 */
#include "platform/WindowOrder.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>

namespace {

// Dynamic property names: the values live on the window itself, not in WindowOrder.
constexpr char kIdentifierProperty[] = "twTabbingIdentifier";
constexpr char kModeProperty[] = "twTabbingMode";

// Empty until setCanTabPredicate is called; shouldJoinAutomatically then falls back to the user's
// preference.
std::function<bool()>& CanTabPredicate() {
  static std::function<bool()> predicate;
  return predicate;
}

std::function<WindowOrder::TabbingPreference()>& PreferenceSource() {
  static std::function<WindowOrder::TabbingPreference()> source;
  return source;
}

// Windows of their own: not pop-ups or tool tips, not shown on another window.
bool IsOrderable(const QWindow* window) {
  // A window with a parent or a transient parent belongs to another window and is never ordered.
  if (!window || window->transientParent() || window->parent()) return false;
  switch (window->type()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
    case Qt::SplashScreen:
    case Qt::Sheet:
      return false;
    default:
      return true;
  }
}

// Compares a QPointer with a live window, so a cleared entry never matches.
template <typename List>
void RemoveAll(List& list, const QWindow* window) {
  list.erase(std::remove_if(list.begin(), list.end(), [window](const QPointer<QWindow>& w) { return w == window; }),
             list.end());
}

template <typename List>
bool Contains(const List& list, const QWindow* window) {
  return std::any_of(list.begin(), list.end(), [window](const QPointer<QWindow>& w) { return w == window; });
}

}  // namespace

// Destroyed members are skipped, so between a destruction and prune this list can be shorter than
// count().
QList<QWindow*> WindowTabGroup::windows() const {
  QList<QWindow*> list;
  for (const QPointer<QWindow>& window : m_windows) {
    if (window) list.append(window.data());
  }
  return list;
}

// Made once on first call and never destroyed.
WindowOrder& WindowOrder::shared() {
  static WindowOrder* order = new WindowOrder;
  return *order;
}

WindowOrder::WindowOrder() {
  // Without a QGuiApplication at the first call, focus changes are not followed, and only explicit
  // orderFront calls move windows.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::focusWindowChanged, this, &WindowOrder::focusChanged);
  }
}

void WindowOrder::focusChanged(QWindow* window) {
  if (IsOrderable(window)) orderFront(window);
}

// ---- Order -----------------------------------------------------------------------

QList<QWindow*> WindowOrder::orderedWindows() const {
  QList<QWindow*> ordered;
  // A shown window is followed by the hidden members of its group. For example, with m_order [B,
  // A] and A's group {A, C} where C is hidden, the result is [B, A, C]. Invisible windows and
  // duplicates are skipped.
  auto append = [&](QWindow* window) {
    if (!window || !window->isVisible() || !IsOrderable(window) || ordered.contains(window)) return;
    ordered.append(window);
    if (WindowTabGroup* group = groupOf(window)) {
      for (QWindow* member : group->windows()) {
        if (member != window && !member->isVisible() && !ordered.contains(member)) ordered.append(member);
      }
    }
  };
  for (const QPointer<QWindow>& window : m_order) append(window.data());
  // Windows shown but never activated stand behind the others.
  for (QWindow* window : QGuiApplication::topLevelWindows()) append(window);
  return ordered;
}

QList<QWindow*> WindowOrder::windows() const {
  QList<QWindow*> list;
  for (const QPointer<QWindow>& window : m_seen) {
    if (window) list.append(window.data());
  }
  return list;
}

void WindowOrder::track(QWindow* window) {
  // Each new window starts alone in a group of its own, with itself selected.
  if (!window || Contains(m_seen, window)) return;
  prune();
  m_seen.emplace_back(window);
  auto* group = new WindowTabGroup;
  group->setParent(this);
  group->m_windows.emplace_back(window);
  group->m_selected = window;
  m_groups.push_back(group);
  // The pointers clear themselves; the groups are tidied once the window is gone.
  connect(window, &QObject::destroyed, this, [this] { prune(); });
}

void WindowOrder::orderFront(QWindow* window) {
  if (!window) return;
  track(window);
  RemoveAll(m_order, window);
  m_order.insert(m_order.begin(), QPointer<QWindow>(window));
  // Automatic joining is tried only on a window's first ordering; m_orderedIn remembers that it
  // happened.
  if (Contains(m_orderedIn, window)) return;
  m_orderedIn.emplace_back(window);
  WindowTabGroup* group = groupOf(window);
  // A window that already has tabs never joins another group automatically.
  if (!group || group->count() > 1) return;
  const QString identifier = tabbingIdentifier(window);
  if (identifier.isEmpty()) return;
  // m_order is front first, and the loop breaks at the first visible match whether it joins or
  // not, so only the front-most window of the identifier is considered.
  for (const QPointer<QWindow>& other : m_order) {
    if (!other || other == window || !other->isVisible() || tabbingIdentifier(other) != identifier) continue;
    if (shouldJoinAutomatically(window, other)) {
      // Above puts the new window right after other in tab order; selectTab then makes it the
      // shown tab.
      addTabbedWindow(other, window, Ordering::Above);
      selectTab(window);
    }
    break;
  }
}

bool WindowOrder::shouldJoinAutomatically(QWindow* window, QWindow* front) const {
  // Disallowed never joins. Preferred asks the predicate, or else joins unless the preference is
  // Manual. Automatic joins on Always, and on InFullScreen only when the front window, not the new
  // one, is full screen.
  switch (tabbingMode(window)) {
    case TabbingMode::Preferred:
      if (const auto& predicate = CanTabPredicate()) return predicate();
      return userTabbingPreference() != TabbingPreference::Manual;
    case TabbingMode::Disallowed:
      return false;
    case TabbingMode::Automatic:
      break;
  }
  switch (userTabbingPreference()) {
    case TabbingPreference::Always:
      return true;
    case TabbingPreference::InFullScreen:
      return front->windowStates() & Qt::WindowFullScreen;
    case TabbingPreference::Manual:
      break;
  }
  return false;
}

void WindowOrder::forget(QWindow* window) {
  if (!window) return;
  removeFromGroup(window, true);
  RemoveAll(m_order, window);
  // Leaving m_seen and m_orderedIn means a later track starts the window afresh in a new group,
  // and its next orderFront may auto-join again.
  RemoveAll(m_seen, window);
  RemoveAll(m_orderedIn, window);
}

// ---- Tabs ----------------------------------------------------------------------------

QString WindowOrder::tabbingIdentifier(const QWindow* window) {
  return window ? window->property(kIdentifierProperty).toString() : QString();
}

void WindowOrder::setTabbingIdentifier(QWindow* window, const QString& identifier) {
  if (window) window->setProperty(kIdentifierProperty, identifier);
}

WindowOrder::TabbingMode WindowOrder::tabbingMode(const QWindow* window) {
  const QVariant value = window ? window->property(kModeProperty) : QVariant();
  // A missing property reads as 0, and like any unknown value it falls to Automatic.
  switch (value.toInt()) {
    case int(TabbingMode::Preferred):
      return TabbingMode::Preferred;
    case int(TabbingMode::Disallowed):
      return TabbingMode::Disallowed;
    default:
      return TabbingMode::Automatic;
  }
}

void WindowOrder::setTabbingMode(QWindow* window, TabbingMode mode) {
  if (window) window->setProperty(kModeProperty, int(mode));
}

WindowTabGroup* WindowOrder::groupOf(const QWindow* window) const {
  if (!window) return nullptr;
  for (WindowTabGroup* group : m_groups) {
    if (Contains(group->m_windows, window)) return group;
  }
  return nullptr;
}

WindowTabGroup* WindowOrder::tabGroup(QWindow* window) const {
  return groupOf(window);
}

QList<QWindow*> WindowOrder::tabbedWindows(QWindow* window) const {
  WindowTabGroup* group = groupOf(window);
  if (!group || group->count() < 2) return {};
  return group->windows();
}

// tabGroupWillLoseWindow goes out before the member is removed. The neighbour is the member that
// took the removed one's index, or the new last member. From [A, B, C] with C selected, removing C
// gives min(2, 1) = 1, so B is selected.
void WindowOrder::removeFromGroup(QWindow* window, bool selectNeighbour) {
  WindowTabGroup* group = groupOf(window);
  if (!group) return;
  emit tabGroupWillLoseWindow(group, window);
  auto& members = group->m_windows;
  const auto found =
      std::find_if(members.begin(), members.end(), [window](const QPointer<QWindow>& w) { return w == window; });
  const auto index = found - members.begin();
  members.erase(found);
  // A selection already cleared by a destroyed window is refilled here too.
  if (group->m_selected == window || !group->m_selected) {
    group->m_selected = nullptr;
    if (selectNeighbour && !members.empty()) {
      group->m_selected = members[std::min<size_t>(size_t(index), members.size() - 1)];
    }
  }
  emit tabGroupChanged(group);
  // A group that empties still sends tabGroupChanged first and is deleted later, so slots can use
  // the pointer during the signal.
  if (members.empty()) {
    m_groups.erase(std::find(m_groups.begin(), m_groups.end(), group));
    group->deleteLater();
  }
}

void WindowOrder::addTabbedWindow(QWindow* host, QWindow* window, Ordering ordering) {
  if (!host || !window || host == window) return;
  track(host);
  track(window);
  // Every step here is one change of the group as its host shows it: a
  // window hidden and shown again at once is a map the window manager may
  // still take for the window being withdrawn, and drop.
  WindowTabGroup* group = groupOf(host);
  if (groupOf(window) == group) {
    // A move within the group changes the order only.
    RemoveAll(group->m_windows, window);
  } else {
    // Leaving its old group selects a neighbour there.
    removeFromGroup(window, true);
    // A window on screen stays there as the group's shown tab.
    if (window->isVisible()) group->m_selected = window;
  }
  auto& members = group->m_windows;
  auto at = std::find_if(members.begin(), members.end(), [host](const QPointer<QWindow>& w) { return w == host; });
  // Above inserts right after the host, Below right before it.
  if (ordering == Ordering::Above) ++at;
  members.insert(at, QPointer<QWindow>(window));
  emit tabGroupChanged(group);
}

void WindowOrder::selectTab(QWindow* window) {
  WindowTabGroup* group = groupOf(window);
  if (!group || group->m_selected == window) return;
  group->m_selected = window;
  emit tabGroupChanged(group);
}

void WindowOrder::moveToOwnGroup(QWindow* window) {
  WindowTabGroup* old = groupOf(window);
  // A window already alone keeps its group, and no signal is sent.
  if (!old || old->count() < 2) return;
  removeFromGroup(window, true);
  auto* group = new WindowTabGroup;
  group->setParent(this);
  group->m_windows.emplace_back(window);
  group->m_selected = window;
  m_groups.push_back(group);
  emit tabGroupChanged(group);
}

void WindowOrder::prune() {
  auto dead = [](const QPointer<QWindow>& w) { return w.isNull(); };
  m_order.erase(std::remove_if(m_order.begin(), m_order.end(), dead), m_order.end());
  m_seen.erase(std::remove_if(m_seen.begin(), m_seen.end(), dead), m_seen.end());
  m_orderedIn.erase(std::remove_if(m_orderedIn.begin(), m_orderedIn.end(), dead), m_orderedIn.end());
  // i advances only when the group stays, because erase shifts the next group into slot i.
  for (size_t i = 0; i < m_groups.size();) {
    WindowTabGroup* group = m_groups[i];
    auto& members = group->m_windows;
    const size_t before = members.size();
    members.erase(std::remove_if(members.begin(), members.end(), dead), members.end());
    if (members.size() == before) {
      ++i;
      continue;
    }
    // The selected QPointer was cleared if the shown window died; the first remaining member takes
    // its place.
    if (!group->m_selected && !members.empty()) group->m_selected = members.front();
    emit tabGroupChanged(group);
    if (members.empty()) {
      m_groups.erase(m_groups.begin() + i);
      group->deleteLater();
    } else {
      ++i;
    }
  }
}

// ---- Preference -------------------------------------------------------------------------

WindowOrder::TabbingPreference WindowOrder::userTabbingPreference() {
  const auto& source = PreferenceSource();
  // With no source set, the preference reads as InFullScreen.
  return source ? source() : TabbingPreference::InFullScreen;
}

void WindowOrder::setTabbingPreferenceSource(std::function<TabbingPreference()> source) {
  PreferenceSource() = std::move(source);
}

void WindowOrder::setCanTabPredicate(std::function<bool()> predicate) {
  CanTabPredicate() = std::move(predicate);
}
