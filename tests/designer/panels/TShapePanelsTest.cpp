/*
 * Checks which designer panels serve each shape class, and how the designer swaps panels as the
 * focused shape changes. The first test runs a table of shape classes through ShapePanelClass and
 * CreateShapePanel and compares the results with the expected panel class name. For effect panels
 * it only checks that CreateEffectPanel agrees with EffectPanelClass. The second test uses the
 * keyring design fixture to select and focus three shapes in turn. After each step it checks the
 * designer's panels, the window's copies of them, and what the kept panel shows.
 */
#include "designer/panels/TShapePanels.h"

#include "designer/KeyringDesignFixture.h"
#include "shapes/fsBitmapShape.h"
#include "shapes/fsCropBitmap.h"
#include "shapes/fsExposedMetafile.h"
#include "shapes/fsFreehandShape.h"
#include "shapes/fsLineShape.h"
#include "shapes/fsMemoShape.h"
#include "shapes/fsPolygonShape.h"
#include "shapes/fsPolygonText.h"
#include "shapes/fsProjectiveText.h"
#include "shapes/fsTextShape.h"

#include <functional>

// Several shape classes share one panel here: rectangle, ellipse, polygon and freehand all expect
// "TfrPolygonShape". The bare TfsShape row expects the generic "TfrShape".
TEST(ShapePanels, TheMostParticularPanelFitsEachShapeClass) {
  struct TCase {
    std::function<std::unique_ptr<TfsShape>()> Make;
    const char *Panel;
  };
  // make turns a std::type_identity tag into a factory lambda, and decltype(tag)::type recovers
  // the class. One helper can then fill every row without a separate lambda per type.
  auto make = [](auto tag) {
    return [] { return std::make_unique<typename decltype(tag)::type>(); };
  };
  const TCase cases[] = {
      {make(std::type_identity<TfsLineShape>{}), "TfrLineShape"},
      {make(std::type_identity<TfsRoundRectShape>{}), "TfrRoundRectShape"},
      {make(std::type_identity<TfsRectangleShape>{}), "TfrPolygonShape"},
      {make(std::type_identity<TfsEllipseShape>{}), "TfrPolygonShape"},
      {make(std::type_identity<TfsPolygonShape>{}), "TfrPolygonShape"},
      {make(std::type_identity<TfsFreehandShape>{}), "TfrPolygonShape"},
      {make(std::type_identity<TfsBitmapShape>{}), "TfrBitmapShape"},
      {make(std::type_identity<TfsCropBitmap>{}), "TfrBitmapShape"},
      {make(std::type_identity<TfsExposedMetafile>{}), "TfrExposedMetafile"},
      {make(std::type_identity<TfsWavyText>{}), "TfrWavyText"},
      {make(std::type_identity<TfsCurvedText>{}), "TfrCurvedText"},
      {make(std::type_identity<TfsPolygonText>{}), "TfrPolygonText"},
      {make(std::type_identity<TfsProjectiveText>{}), "TfrPolygonText"},
      {make(std::type_identity<TfsMemoShape>{}), "TfrMemoShape"},
      {make(std::type_identity<TfsPolygonMemo>{}), "TfrMemoShape"},
      {make(std::type_identity<TfsTextShape>{}), "TfrTextShape"},
      {make(std::type_identity<TfsShape>{}), "TfrShape"},
  };
  for (const TCase &c : cases) {
    const auto shape = c.Make();
    // Puts the shape's class name on any failure below, so the failing row can be told apart.
    SCOPED_TRACE(shape->ClassName());
    EXPECT_EQ(ShapePanelClass(*shape), c.Panel);
    EXPECT_EQ(CreateShapePanel(*shape)->ClassName(), c.Panel);
    // No fixed effect-panel name is expected, only agreement between the factory and the class
    // lookup.
    EXPECT_EQ(CreateEffectPanel(*shape)->ClassName(), EffectPanelClass(*shape));
  }
}

using testsupport::KeyringDesignTest;

// The designer keeps a panel while the focused shape's class maps to it,
// replaces it when it does not, and lets go without a focused selection.
TEST_F(KeyringDesignTest, PanelsFollowTheFocusedSelectedShape) {
  Make();
  TfsDocument &d = Design();
  auto *rect = new TfsRectangleShape;
  auto *ellipse = new TfsEllipseShape;
  auto *text = new TfsTextShape;
  // The document takes ownership through the unique_ptr; the raw pointers are kept only to select,
  // focus and move the shapes later.
  d.AddShape(std::unique_ptr<TfsShape>(rect));
  d.AddShape(std::unique_ptr<TfsShape>(ellipse));
  d.AddShape(std::unique_ptr<TfsShape>(text));
  EXPECT_EQ(Designer->ShapePanel(), nullptr);

  rect->SetSelected(true);
  d.SetFocusShape(rect);
  // Selecting and focusing the rectangle is what makes the designer create a panel; the pointer is
  // kept to check that the next focus change reuses the same object.
  TfrBase *panel = Designer->ShapePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->ClassName(), "TfrPolygonShape");
  EXPECT_EQ(Window.ShapePanel, panel);
  EXPECT_EQ(Window.EffectPanel, Designer->EffectPanel());
  EXPECT_GT(Window.ShapePageShown, 0);

  ellipse->SetSelected(true);
  d.SetFocusShape(ellipse);
  EXPECT_EQ(Designer->ShapePanel(), panel) << "same class, same panel";
  // Both shapes are now selected, and Shapes(0) is the newly focused ellipse, so the focused shape
  // comes first in the panel.
  EXPECT_EQ(panel->ShapeCount(), 2);
  EXPECT_EQ(panel->Shapes(0), ellipse);

  // A change by other means shows in the panel.
  rect->SetBounds(5, 6, 7, 8);
  // Only the rectangle has height 8, so the two selected shapes disagree and the shared field is
  // left blank.
  EXPECT_EQ(panel->Control("edHeight")->Text, "") << "the two differ";
  ellipse->SetBounds(5, 6, 7, 8);
  // Once both heights are 8 the field shows the common value with one decimal.
  EXPECT_EQ(panel->Control("edHeight")->Text, "8.0");

  text->SetSelected(true);
  // The text shape maps to a different panel class, so the designer builds a new panel and hands
  // it to the window.
  d.SetFocusShape(text);
  ASSERT_NE(Designer->ShapePanel(), nullptr);
  EXPECT_EQ(Designer->ShapePanel()->ClassName(), "TfrTextShape");
  EXPECT_EQ(Window.ShapePanel, Designer->ShapePanel());

  // Without a selection, both panels are released by the designer and by the window.
  d.ClearSelection();
  EXPECT_EQ(Designer->ShapePanel(), nullptr);
  EXPECT_EQ(Designer->EffectPanel(), nullptr);
  EXPECT_EQ(Window.ShapePanel, nullptr);
}
