// Compiled into the sanitizer build of the program only. Read by the leak
// checker before main(): the leaks that are not the program's to free (the
// same list the tests and fuzz targets read) go unreported, so that a
// clean quit prints nothing.

extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0:suppressions=" TWDRAW_LSAN_SUPPRESSIONS;
}
