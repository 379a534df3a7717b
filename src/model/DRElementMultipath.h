#pragma once
// Closed shapes merged into one compound outline with one fill, gradient
// and line style, taken from the first member. Without a fill rule of its
// own (shapes combined in the editor, drawings saved before there was one)
// later members are reversed under the nonzero rule, so where they overlap
// earlier ones they cut holes. With a fill rule (a compound path read from
// another program) the members keep their own direction and fill by that
// rule, as the file drew them. Members' frames live in the space of
// originalSize, relative to the multipath's origin; the whole scales with
// the frame.

#include <optional>

#include "model/DRElementClosed.h"
#include "model/DRElementGroup.h"

class DRElementMultipath : public DRElementClosed {
  Q_GADGET

 public:
  DRElementMultipath();
  // Merges closed elements whose frames are on the page; the members are
  // made plain.
  explicit DRElementMultipath(DRElementList elements);
  const QMetaObject* gadgetMetaObject() const override { return &staticMetaObject; }

  const DRElementList& subelements() const { return m_subelements; }
  void setSubelements(DRElementList elements) { m_subelements = std::move(elements); }

  // No value: nonzero with the members after the first reversed.
  std::optional<Qt::FillRule> fillRule() const { return m_fillRule; }
  void setFillRule(std::optional<Qt::FillRule> rule) { m_fillRule = rule; }

  // Mirrors every member inside originalSize.
  bool flip(bool vertical) override;
  CSRect bounds(bool forPrinting) const override;
  // Stores the flag only.
  void setConstrained(bool constrained) override { setConstrainedNoResize(constrained); }
  // The members' outlines scaled from originalSize to the rectangle; a zero
  // side of originalSize scales by 1.
  QPainterPath bezierForRect(const QRectF& rect, bool forceClosed) const override;

 protected:
  std::unique_ptr<DRElement> newInstance() const override { return std::make_unique<DRElementMultipath>(); }
  void copyFrom(const DRElement& other) override;
  void handleXmlNode(CSXmlDecoder& decoder, DRDrawing* drawing) override;
  void addAdditionalNodes(CSXmlEncoder& encoder) const override;
  void noteArchiveUses() const override;

 private:
  DRElementList m_subelements;
  std::optional<Qt::FillRule> m_fillRule;
};
