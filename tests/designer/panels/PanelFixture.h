#pragma once

#include "designer/panels/TfrBase.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "shapes/fsStandardShapes.h"
#include "text/fsTextLayer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace testsupport {

// A window-less design document with shapes to select, and the panel under
// test over it.
class PanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterStandardShapes();
    InstallTextLayer();
    if (Doc.PageCount() == 0)
      Doc.AddPage();
  }

public:
  template <class S> S &Add(float left = 10, float top = 10, float width = 20, float height = 10) {
    auto owned = std::make_unique<S>();
    S &shape = *owned;
    Doc.AddShape(std::move(owned));
    shape.SetBounds(left, top, width, height);
    return shape;
  }

protected:
  // Selects exactly these shapes, the first one focused, and points the
  // panel at the document; the undo stack starts empty.
  void Select(TfrBase &panel, std::initializer_list<TfsShape *> shapes) {
    Doc.ClearSelection();
    for (TfsShape *s : shapes)
      s->SetSelected(true);
    Doc.SetFocusShape(*shapes.begin());
    Doc.ClearUndo();
    panel.SetDocument(&Doc);
  }
  static const TPanelControl &C(const TfrBase &panel, const std::string &name) {
    const TPanelControl *c = panel.Control(name);
    if (!c)
      throw std::runtime_error("no control " + name);
    return *c;
  }
  // The document's changes reach the panel as they do in the designer.
  void Follow(TfrBase &panel) {
    Doc.OnShapeChanged = [&panel](TfsDocument &d, TfsShape *) { panel.SetDocument(&d); };
  }

  TfsDocument Doc;
};

} // namespace testsupport
