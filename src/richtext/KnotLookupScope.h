#pragma once
// KnotLookupScope: while one lives, FetchKnot on the same thread answers for
// its document from an index of the knot array built once, instead of
// walking back over every earlier knot for each cp. For long passes that
// read a document without changing its knots (export): the knots must not
// be edited while the scope lives.

#include <cstdint>

struct CorvaneDoc;
struct KnotFormat;

class KnotLookupScope {
 public:
  // A scope for a document that already has one on this thread does nothing.
  explicit KnotLookupScope(CorvaneDoc* doc);
  ~KnotLookupScope();
  KnotLookupScope(const KnotLookupScope&) = delete;
  KnotLookupScope& operator=(const KnotLookupScope&) = delete;

 private:
  CorvaneDoc* m_doc = nullptr;  // null when an outer scope serves the document
};

// FetchKnot's answer from a live scope's index; false (the format untouched)
// when no scope serves the document on this thread.
bool FetchKnotFromLookup(CorvaneDoc* doc, uint32_t cp, KnotFormat* format, uint32_t typeFilter);
