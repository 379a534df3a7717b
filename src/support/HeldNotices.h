#pragma once
// Notices about an item on disk (an old backup left behind) that came while
// the application was quitting, when no alert may hold it up: they are kept
// in the preferences and given at the next start, once, for the items that
// are still there by then.

#include <QString>

// Keeps the notice for the next start. Any thread.
void HoldNoticeForNextStart(const QString& message, const QString& moreInfo, const QString& itemPath);

// Forgets every held notice, then gives (GiveNotice) those whose item still
// exists, oldest first. Main thread.
void GiveHeldNotices();
