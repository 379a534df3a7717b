#pragma once
// The GUI application of a fuzz target, on the offscreen platform, made once.
// Qt Gui keeps each thread's font cache in storage it creates on first use;
// an application object that outlives that storage at exit (a static made
// before any font was used) can no longer free the cache, and the leak
// checker would report it. So the font cache is made here, and the
// application is deleted at exit before it: what is left then is ours.

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <cstdlib>

inline void SetUpFuzzApplication(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication* app = nullptr;
  if (app) return;
  app = new QGuiApplication(*argc, *argv);
  (void)QFontMetricsF(QFont()).height();
  std::atexit([] {
    delete app;
    app = nullptr;
  });
}
