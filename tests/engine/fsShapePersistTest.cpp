/*
 * Tests how a shape saves and restores itself. It writes to XML, rebuilds from XML, makes binary
 * snapshots with archive entries, copies via Assign, and records undo commands with their text
 * forms. The small subclasses each give one behaviour to probe: extra resource names, a load that
 * throws, and an internal part. FakeShapeDocument is the recording side. It keeps undo commands,
 * load errors, filing notices and archive entries, and its Forget is called after setup so each
 * assertion sees only what the step under test produced. Classes must be registered before a load
 * can create them by name, so the tests that need that call RegisterTestClasses first.
 */
#include "engine/fsShape.h"

#include "base/fsStream.h"
#include "engine/FakeShapeDocument.h"
#include "persist/fsPlainXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using enginetest::FakeShapeDocument;

namespace {

// A shape that uses archive entries.
class TResourceShape : public TfsShape {
public:
  // Whatever this returns is what SaveToXml writes under ClassName, as the blob test reads back.
  std::string ClassName() const override { return "TResourceShape"; }
  // Appends the test's own names before the base class's, so the snapshot lists them in the order
  // set in Names.
  void GetResourceNames(std::vector<std::string> &names) const override {
    names.insert(names.end(), Names.begin(), Names.end());
    TfsShape::GetResourceNames(names);
  }
  std::vector<std::string> Names;
};

// A shape whose saved form cannot be read back.
class TFailingShape : public TfsShape {
public:
  std::string ClassName() const override { return "TFailingShape"; }
  // Throwing while its element is read lets the parent's load see the failure for this child
  // alone; the test at 575 expects the message to reach the document and the child to be left out.
  void LoadFromXml(const TXmlNode *) override { throw EfsError("bad child"); }
};

// An internal part a parent makes itself; not registered.
class TPartShape : public TfsShape {
public:
  // Marked internal from construction, so a parent that already holds it reuses it for the first
  // child element on load instead of making a shape from the element's class name.
  TPartShape() { SetIsInternal(true); }
  std::string ClassName() const override { return "TPartShape"; }
};

// TPartShape is left out, so it only comes into being when a parent builds it. Registering twice
// from several tests is relied on to be harmless.
void RegisterTestClasses() {
  RegisterShapeClass<TResourceShape>();
  RegisterShapeClass<TFailingShape>();
}

// The reference is taken before the move, because the unique_ptr is empty afterwards; the parent
// owns the shape from then on.
TfsShape &AddNamed(TfsShape &parent, const std::string &name,
                   std::unique_ptr<TfsShape> shape = std::make_unique<TfsShape>()) {
  shape->SetName(name);
  TfsShape &ref = *shape;
  parent.AddShape(std::move(shape));
  return ref;
}

// Comma-joined names of the direct children in order, such as "a,b,c"; an empty string when there
// are none.
std::string ChildNames(const TfsShape &s) {
  std::string out;
  for (int i = 0; i < s.ShapeCount(); ++i)
    out += (i ? "," : "") + s.GetShape(i)->Name();
  return out;
}

// Element names in document order, so a test can check the exact sequence and number of keys
// written.
std::vector<std::string> ElementNames(const TXmlNode &node) {
  std::vector<std::string> out;
  for (int i = 0; i < node.ChildCount(); ++i)
    out.push_back(node.Child(i)->Name());
  return out;
}

std::string Text(const TXmlNode &node, const char *key) {
  const TXmlNode *n = node.FindChild(key);
  return n ? n->Text() : "<none>";
}

// A shape with every persisted value away from its default.
void MakeUnusual(TfsShape &s) {
  // Each setter moves a persisted value off its default, because a save writes nothing for default
  // values and the round-trip test would otherwise prove nothing.
  s.SetAllowResize(false);
  s.SetAllowMove(false);
  s.SetAllowRotate(false);
  s.SetAllowSelect(false);
  s.SetAllowDelete(false);
  s.SetAllowEdit(false);
  // Two flags, to check that the Anchors element gets one sub-element per flag set.
  s.SetAnchors(akPosXProp | akBottomLock);
  s.SetCurb(1, 2, 3, 4);
  s.Constraints() = {5, 6, 70, 80};
  // Flipped and mirrored before the turn, which they would mirror.
  s.SetFlipped(true);
  s.SetMirrored(true);
  s.SetGrouped(true);
  s.SetGeometry(10.5f, 20.25f, 30, 40, 12.5f);
  s.SetName("n");
  s.SetPreserveAspect(true);
  s.SetAspectRatio(2.5f);
  s.SetTag(7);
  s.SetVisible(false);
  s.SetMasterAlpha(128);
  // One child, so a nested Shape element is written, and it comes after all the keys.
  AddNamed(s, "kid");
}

// ---- XML -------------------------------------------------------------------------

TEST(ShapeXml, KeysAreWrittenInFileOrder) {
  // The expected list fixes the element order. ClassName comes first and the child's Shape element
  // last, and the keys between do not follow alphabetical order: the constraints list heights
  // before widths, and the Doc keys list height before width.
  TfsShape s;
  MakeUnusual(s);
  TPlainXml xml("shape");
  s.SaveToXml(*xml.Root());
  const std::vector<std::string> expected{"ClassName",
                                          "AllowResize",
                                          "AllowMove",
                                          "AllowRotate",
                                          "AllowSelect",
                                          "AllowDelete",
                                          "AllowEdit",
                                          "Anchors",
                                          "AspectRatio",
                                          "CurbLeft",
                                          "CurbTop",
                                          "CurbRight",
                                          "CurbBottom",
                                          "ConstraintMinHeight",
                                          "ConstraintMinWidth",
                                          "ConstraintMaxHeight",
                                          "ConstraintMaxWidth",
                                          "DocAngle",
                                          "DocLeft",
                                          "DocTop",
                                          "DocHeight",
                                          "DocWidth",
                                          "Flipped",
                                          "Grouped",
                                          "Mirrored",
                                          "Name",
                                          "PreserveAspect",
                                          "Tag",
                                          "Visible",
                                          "MasterAlpha",
                                          "Shape"};
  EXPECT_EQ(ElementNames(*xml.Root()), expected);
  const TXmlNode &root = *xml.Root();
  EXPECT_EQ(Text(root, "ClassName"), "TfsShape");
  EXPECT_EQ(Text(root, "AllowEdit"), "False");
  // MasterAlpha is written in hex with a $ prefix: 128 comes out as "$80". Tag stays decimal.
  EXPECT_EQ(Text(root, "MasterAlpha"), "$80");
  EXPECT_EQ(Text(root, "Tag"), "7");
  EXPECT_EQ(Text(root, "DocLeft"), "10.5");
  EXPECT_EQ(ElementNames(*root.FindChild("Anchors")),
            (std::vector<std::string>{"PosXProp", "BottomLock"}));
}

TEST(ShapeXml, ADefaultShapeWritesItsClassAndItsAnchors) {
  // Only ClassName and Anchors appear, so default anchors are written explicitly, with a "default"
  // marker set to "True" beside the LeftLock and TopLock flags.
  TfsShape s;
  TPlainXml xml("shape");
  s.SaveToXml(*xml.Root());
  EXPECT_EQ(ElementNames(*xml.Root()), (std::vector<std::string>{"ClassName", "Anchors"}));
  const TXmlNode &anchors = *xml.Root()->FindChild("Anchors");
  EXPECT_EQ(ElementNames(anchors), (std::vector<std::string>{"default", "LeftLock", "TopLock"}));
  EXPECT_EQ(Text(anchors, "default"), "True");
}

TEST(ShapeXml, WritingAgainIntoTheSameNodeLeavesNothingStale) {
  // The second save reuses the node. Keys now back at default must be removed, and the deleted
  // child's element must go, not stay from the first save.
  TfsShape s;
  s.SetMasterAlpha(128);
  s.SetTag(3);
  AddNamed(s, "a");
  AddNamed(s, "b");
  TPlainXml xml("shape");
  TXmlNode &root = *xml.Root();
  s.SaveToXml(root);
  s.SetMasterAlpha(255);
  s.SetTag(0);
  s.DeleteShape(1);
  s.SaveToXml(root);
  EXPECT_EQ(root.FindChild("MasterAlpha"), nullptr);
  EXPECT_EQ(root.FindChild("Tag"), nullptr);
  TXmlNodeList shapes;
  root.FindChildren("Shape", shapes);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(Text(*shapes[0], "Name"), "a");
}

TEST(ShapeXml, ChildrenAreNumberedAndReadBackIntoInternalParts) {
  // Child elements carry an Index attribute counting from 1.
  TfsShape source;
  AddNamed(source, "first");
  AddNamed(source, "second");
  TPlainXml xml("shape");
  source.SaveToXml(*xml.Root());
  TXmlNodeList shapes;
  xml.Root()->FindChildren("Shape", shapes);
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0]->AttrValue("Index"), "1");
  EXPECT_EQ(shapes[1]->AttrValue("Index"), "2");

  TfsShape target;
  // On load, the internal part already held takes the first element and keeps its class. The
  // non-internal "dropped" child is discarded, so exactly the two saved children remain.
  TfsShape &part = AddNamed(target, "part", std::make_unique<TPartShape>());
  AddNamed(target, "dropped");
  target.LoadFromXml(xml.Root());
  ASSERT_EQ(target.ShapeCount(), 2);
  EXPECT_EQ(target.GetShape(0), &part) << "the internal part takes the first element";
  EXPECT_EQ(part.ClassName(), "TPartShape");
  EXPECT_EQ(ChildNames(target), "first,second");
}

TEST(ShapeXml, RoundTripKeepsEveryValue) {
  // The copy is checked value by value. Geometry is compared to the source's own getters, because
  // the setters may adjust the stored floats.
  TfsShape source;
  MakeUnusual(source);
  TPlainXml xml("shape");
  source.SaveToXml(*xml.Root());
  TfsShape s;
  s.LoadFromXml(xml.Root());
  EXPECT_FALSE(s.AllowResize());
  EXPECT_FALSE(s.AllowMove());
  EXPECT_FALSE(s.AllowRotate());
  EXPECT_FALSE(s.AllowSelect());
  EXPECT_FALSE(s.AllowDelete());
  EXPECT_FALSE(s.AllowEdit());
  EXPECT_EQ(s.Anchors(), akPosXProp | akBottomLock);
  EXPECT_EQ(s.AspectRatio(), 2.5f);
  EXPECT_EQ(s.CurbLeft(), 1);
  EXPECT_EQ(s.CurbBottom(), 4);
  EXPECT_EQ(s.Constraints().MinHeight, 5);
  EXPECT_EQ(s.Constraints().MaxWidth, 80);
  EXPECT_EQ(s.DocAngle(), source.DocAngle());
  EXPECT_EQ(s.DocLeft(), source.DocLeft());
  EXPECT_EQ(s.DocTop(), source.DocTop());
  EXPECT_EQ(s.DocWidth(), 30);
  EXPECT_EQ(s.DocHeight(), 40);
  EXPECT_TRUE(s.Flipped());
  EXPECT_TRUE(s.Grouped());
  EXPECT_TRUE(s.Mirrored());
  EXPECT_EQ(s.Name(), "n");
  EXPECT_TRUE(s.PreserveAspect());
  EXPECT_EQ(s.Tag(), 7);
  EXPECT_FALSE(s.Visible());
  EXPECT_EQ(s.MasterAlpha(), 128);
  EXPECT_EQ(ChildNames(s), "kid");
  // Extents follow the loaded curbs and flags.
  EXPECT_EQ(s.ExtentLeft(), 3);
  // With curbs (1, 2, 3, 4) and the shape both mirrored and flipped, ExtentLeft is 3 and ExtentTop
  // is 4, the values given third and fourth. That shows extents are recomputed from the loaded
  // curbs and flags, not left stale.
  EXPECT_EQ(s.ExtentTop(), 4);
}

TEST(ShapeXml, MissingKeysReadAsDefaultsButMissingAnchorsStay) {
  // Only ClassName is present. Every absent key resets its value to the default (Tag 0, Visible
  // true, width 0, angle 0), while an absent Anchors element leaves the anchors as they were
  // before the load.
  TPlainXml xml("shape");
  xml.Root()->StoreString("ClassName", "TfsShape", "");
  TfsShape s;
  s.SetTag(5);
  s.SetVisible(false);
  s.SetAnchors(akLeftLock);
  s.SetGeometry(1, 2, 3, 4, 5);
  s.LoadFromXml(xml.Root());
  EXPECT_EQ(s.Tag(), 0);
  EXPECT_TRUE(s.Visible());
  EXPECT_EQ(s.DocWidth(), 0);
  EXPECT_EQ(s.DocAngle(), 0);
  EXPECT_EQ(s.Anchors(), akLeftLock);
}

TEST(ShapeXml, AFilesAngleIsNotNormalised) {
  // The angle read from the file is kept as 400, but geometry treats it as 40 degrees. The local
  // point (1, 0) lands at (cos 40°, -sin 40°), about (0.766, -0.643). Setting an equal value
  // changes nothing, while 401 is stored as 41.
  TPlainXml xml("shape");
  xml.Root()->StoreFloat("DocAngle", 400.0f, 0.0f);
  TfsShape s;
  s.LoadFromXml(xml.Root());
  EXPECT_EQ(s.DocAngle(), 400);
  const double a = 40 * std::numbers::pi / 180;
  const TFloatPoint p = s.LocalToParent({1, 0});
  EXPECT_NEAR(p.X, std::cos(a), 1e-6);
  EXPECT_NEAR(p.Y, -std::sin(a), 1e-6);
  s.SetDocAngle(400);
  EXPECT_EQ(s.DocAngle(), 400) << "equal to what is held: no change";
  s.SetDocAngle(401);
  EXPECT_FLOAT_EQ(s.DocAngle(), 41);
}

TEST(ShapeXml, NoNodeIsAnError) {
  // A null node raises EfsError with this exact message, and the same happens through
  // CreateFromXml.
  TfsShape s;
  try {
    s.LoadFromXml(nullptr);
    FAIL() << "no node must raise";
  } catch (const EfsError &e) {
    EXPECT_STREQ(e.what(), "XML Node is not assigned");
  }
  EXPECT_THROW(TfsShape::CreateFromXml(nullptr), EfsError);
}

TEST(ShapeXml, AnUnknownClassLoadsAsAPlainShapeWithItsChildren) {
  // The unknown class name is put on the child's element only. Its nested elements still load as
  // children of the plain shape that stands in for it.
  TfsShape source;
  TfsShape &odd = AddNamed(source, "odd");
  AddNamed(odd, "x");
  AddNamed(odd, "y");
  TPlainXml xml("shape");
  source.SaveToXml(*xml.Root());
  TXmlNode *element = xml.Root()->FindChild("Shape");
  element->FindChild("ClassName")->SetText("TfsMysteryShape");

  TfsShape s;
  s.LoadFromXml(xml.Root());
  ASSERT_EQ(s.ShapeCount(), 1);
  EXPECT_EQ(s.GetShape(0)->ClassName(), "TfsShape");
  EXPECT_EQ(ChildNames(*s.GetShape(0)), "x,y");
  // And it is saved back as what it now is.
  std::unique_ptr<TfsShape> made = TfsShape::CreateFromXml(element);
  EXPECT_EQ(made->ClassName(), "TfsShape");
  EXPECT_EQ(made->Name(), "odd");
}

// A class from a newer version or another tool: it behaves as a plain
// shape, and saving gives its element back with everything only that class
// understands; what the plain shape changed is written with its new value.
TEST(ShapeXml, AnUnknownClassIsSavedBackAsItWasRead) {
  // A file as the program writes it, then the shape's class renamed to one
  // of a newer version, with keys only that class knows.
  TfsShape source;
  TfsShape &named = AddNamed(source, "odd");
  named.SetDocLeft(4);
  named.SetDocWidth(30);
  AddNamed(named, "x");
  TPlainXml xml("shape");
  source.SaveToXml(*xml.Root());
  TXmlNode &original = *xml.Root()->FindChild("Shape");
  original.FindChild("ClassName")->SetText("TfsMysteryShape");
  // NewChildAt places the extra keys among the known ones, so the test also checks that the kept
  // layout, not only the content, comes back.
  TXmlNode *sparkle = original.NewChildAt(1, "Sparkle");
  sparkle->SetText("12");
  sparkle->AddAttr("Kind", "stars");
  TXmlNode *trail = original.NewChildAt(3, "Trail");
  trail->NewChild("Point")->SetText("1");
  trail->NewChild("Point")->SetText("2");
  // A comment node with no name must survive the round trip as well.
  TXmlNode *comment = original.NewChildAt(4, "");
  comment->SetElementType(xeComment);
  comment->SetValue(" kept too ");
  const std::string before = original.WriteToString();

  TfsShape s;
  s.LoadFromXml(xml.Root());
  ASSERT_EQ(s.ShapeCount(), 1);
  TfsShape &odd = *s.GetShape(0);
  EXPECT_EQ(odd.ClassName(), "TfsShape");
  EXPECT_EQ(ChildNames(odd), "x");

  TPlainXml same("shape");
  s.SaveToXml(*same.Root());
  // Nothing was changed, so the saved element must match the captured text exactly, including
  // class name, extra keys, attribute, comment and order.
  EXPECT_EQ(same.Root()->FindChild("Shape")->WriteToString(), before);

  // After edits, the kept class name and unknown keys stay, DocLeft carries its new value, and the
  // live child is written in place of the kept child element rather than beside it.
  odd.SetDocLeft(9);
  odd.GetShape(0)->SetName("renamed");
  TPlainXml moved("shape");
  s.SaveToXml(*moved.Root());
  const TXmlNode &e = *moved.Root()->FindChild("Shape");
  EXPECT_EQ(e.LoadString("ClassName", ""), "TfsMysteryShape");
  EXPECT_EQ(e.LoadString("Sparkle", ""), "12");
  EXPECT_EQ(e.FindChild("Sparkle")->AttrValue("Kind"), "stars");
  EXPECT_EQ(e.LoadString("DocLeft", ""), "9");
  EXPECT_EQ(e.FindChild("Trail")->ChildCount(), 2);
  EXPECT_EQ(e.FindChild("Shape")->LoadString("Name", ""), "renamed");
  TXmlNodeList shapes;
  e.FindChildren("Shape", shapes);
  EXPECT_EQ(shapes.size(), 1u) << "the live child replaces the kept one";

  // Moved back to the default, the kept value must not come back.
  odd.SetDocLeft(0);
  TPlainXml home("shape");
  s.SaveToXml(*home.Root());
  EXPECT_EQ(home.Root()->FindChild("Shape")->FindChild("DocLeft"), nullptr);
}

// Text between the keys of an unknown class's element (found by fuzzing a
// damaged snapshot): a save read back and saved again is the same save.
TEST(ShapeXml, AnUnknownClassWithTextBetweenItsKeysSavesTheSameTwice) {
  TPlainXml xml;
  // The unknown-class element holds two nested Shape elements with loose text between them and
  // after them. Only the output of a first save must be stable: saving it again gives the same
  // text, both children survive, and the loose text is gone.
  xml.ReadFromString("<shape><Shape Index=\"1\"><Shape><ClassName>TfsOther</ClassName></Shape>\n"
                     "loose text<Shape><ClassName>TfsOther</ClassName></Shape>\n more"
                     "<ClassName>TfsMysteryShape</ClassName><Name>b</Name><Glow>3</Glow>"
                     "</Shape></shape>");
  // Loads into a fresh shape and returns the whole written XML, so two passes can be compared as
  // strings.
  auto saveOf = [](const TXmlNode &root) {
    TfsShape s;
    s.LoadFromXml(&root);
    TPlainXml out("shape");
    s.SaveToXml(*out.Root());
    return out.WriteToString();
  };
  const std::string once = saveOf(*xml.Root());
  TPlainXml again;
  again.ReadFromString(once);
  EXPECT_EQ(saveOf(*again.Root()), once);
  const TXmlNode &e = *again.Root()->FindChild("Shape");
  EXPECT_EQ(e.LoadString("ClassName", ""), "TfsMysteryShape");
  EXPECT_EQ(e.LoadString("Glow", ""), "3");
  EXPECT_EQ(e.LoadString("Name", ""), "b");
  TXmlNodeList shapes;
  e.FindChildren("Shape", shapes);
  EXPECT_EQ(shapes.size(), 2u);
  EXPECT_EQ(once.find("loose text"), std::string::npos);
}

TEST(ShapeXml, AFailingChildIsReportedDroppedAndLoadingGoesOn) {
  RegisterTestClasses();
  TfsShape source;
  AddNamed(source, "a");
  AddNamed(source, "b", std::make_unique<TFailingShape>());
  AddNamed(source, "c");
  TPlainXml xml("shape");
  source.SaveToXml(*xml.Root());

  // The document is attached and then cleared before loading, so only what the load itself files
  // is counted. The error is recorded against the parent doing the loading, not the failed child,
  // and the remaining children still load.
  FakeShapeDocument doc;
  TfsShape s;
  s.SetDocument(&doc);
  doc.Forget();
  s.LoadFromXml(xml.Root());
  EXPECT_EQ(ChildNames(s), "a,c");
  ASSERT_EQ(doc.LoadErrors.size(), 1u);
  EXPECT_EQ(doc.LoadErrors[0].Shape, &s);
  EXPECT_EQ(doc.LoadErrors[0].Message, "bad child");
  EXPECT_TRUE(doc.Commands.empty()) << "reading a saved tree is not recorded for undo";
}

TEST(ShapeXml, TheDocumentHearsOfEveryShapeFiled) {
  // Each shape filed is reported to the document, the child before its parent. The parent's report
  // carries the node it was written into and Saving set; on load, the last report is the root with
  // Saving clear.
  FakeShapeDocument doc;
  TfsShape s;
  s.SetDocument(&doc);
  AddNamed(s, "kid");
  doc.Forget();
  TPlainXml xml("shape");
  s.SaveToXml(*xml.Root());
  ASSERT_EQ(doc.Filings.size(), 2u);
  EXPECT_EQ(doc.Filings[1].Shape, &s) << "after its children";
  EXPECT_EQ(doc.Filings[1].Node, xml.Root());
  EXPECT_TRUE(doc.Filings[1].Saving);
  doc.Forget();
  s.LoadFromXml(xml.Root());
  ASSERT_FALSE(doc.Filings.empty());
  EXPECT_EQ(doc.Filings.back().Shape, &s);
  EXPECT_FALSE(doc.Filings.back().Saving);
}

// ---- binary snapshots --------------------------------------------------------------------

int32_t ReadLE(TStream &s) {
  // Four bytes little-endian. The top byte is widened to unsigned before its shift, and the result
  // is then read as signed, so FF FF FF FF gives -1.
  unsigned char b[4];
  s.ReadBuffer(b, 4);
  return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
}

// A four-byte count followed by that many bytes, the format used for each name, entry and the XML
// in a snapshot.
std::string ReadCountedBytes(TStream &s) {
  const int32_t n = ReadLE(s);
  std::string out(static_cast<size_t>(n), '\0');
  s.ReadBuffer(out.data(), n);
  return out;
}

TEST(ShapeBlob, WithoutAnArchiveTheResourceCountIsZero) {
  // The layout is a resource count, then a name and content per resource, then the counted XML.
  // Without an archive to read from, the count is 0 even though the shape names a resource, and
  // the stream ends right after the XML.
  FakeShapeDocument noArchive(false);
  struct TCase {
    const char *Name;
    TfsShapeDocument *Doc;
  } cases[] = {{"no document", nullptr}, {"a document without archive", &noArchive}};
  for (const TCase &c : cases) {
    TResourceShape s;
    s.Names = {"TMP0000001.hck"};
    s.SetDocument(c.Doc);
    const std::string blob = s.SaveToBlob();
    TReadOnlyMemoryStream in(blob);
    EXPECT_EQ(ReadLE(in), 0) << c.Name;
    TPlainXml xml;
    xml.ReadFromString(ReadCountedBytes(in));
    ASSERT_NE(xml.Root(), nullptr) << c.Name;
    EXPECT_EQ(xml.Root()->Name(), "shape");
    EXPECT_EQ(xml.Root()->LoadString("ClassName", ""), "TResourceShape");
    EXPECT_EQ(in.Position(), in.Size()) << c.Name;
  }
}

TEST(ShapeBlob, CarriesTheArchiveEntriesItUses) {
  // Entries follow the order of Names. A name missing from the archive is still listed, with empty
  // content.
  FakeShapeDocument doc;
  doc.PutEntry("TMP0000001.hck", "abc");
  doc.PutEntry("C:/pictures/cat.png", "defg");
  TResourceShape s;
  s.SetDocument(&doc);
  s.Names = {"TMP0000001.hck", "C:/pictures/cat.png", "missing.png"};
  s.SetName("with pictures");
  const std::string blob = s.SaveToBlob();

  TReadOnlyMemoryStream in(blob);
  ASSERT_EQ(ReadLE(in), 3);
  EXPECT_EQ(ReadCountedBytes(in), "TMP0000001.hck");
  EXPECT_EQ(ReadCountedBytes(in), "abc");
  EXPECT_EQ(ReadCountedBytes(in), "C:/pictures/cat.png");
  EXPECT_EQ(ReadCountedBytes(in), "defg");
  EXPECT_EQ(ReadCountedBytes(in), "missing.png");
  EXPECT_EQ(ReadCountedBytes(in), "");
  ReadCountedBytes(in); // the XML
  EXPECT_EQ(in.Position(), in.Size());

  // Loading into another document puts the carried entries into its archive, skipping the empty
  // one. Loading an empty string leaves the shape as it was.
  FakeShapeDocument other;
  TfsShape copy;
  copy.SetDocument(&other);
  copy.LoadFromBlob(blob);
  EXPECT_EQ(copy.Name(), "with pictures");
  EXPECT_EQ(other.Entry("TMP0000001.hck"), "abc");
  EXPECT_EQ(other.Entry("C:/pictures/cat.png"), "defg");
  EXPECT_FALSE(other.Archive->StreamExists("missing.png")) << "empty entries are not written";

  TfsShape untouched;
  untouched.SetName("kept");
  untouched.LoadFromBlob("");
  EXPECT_EQ(untouched.Name(), "kept");
}

TEST(ShapeBlob, DamagedSnapshotsRaiseTheProgramsErrors) {
  // Every truncation of a valid snapshot must raise EfsError rather than read past the end.
  TfsShape s;
  AddNamed(s, "kid");
  const std::string blob = s.SaveToBlob();
  for (size_t n = 1; n < blob.size(); ++n) {
    TfsShape target;
    EXPECT_THROW(target.LoadFromBlob(blob.substr(0, n)), EfsError) << n << " bytes";
  }
  // A count of -1 is refused.
  const std::string negative("\xFF\xFF\xFF\xFF", 4);
  TfsShape target;
  EXPECT_THROW(target.LoadFromBlob(negative), EfsError);
  // A count of 1 followed by a name length of 0x7FFFFFF0, far beyond the bytes that remain.
  std::string huge = std::string("\x01\x00\x00\x00", 4) + std::string("\xF0\xFF\xFF\x7F", 4);
  EXPECT_THROW(target.LoadFromBlob(huge), EfsError);
  // A well-formed frame whose XML text is not XML at all.
  std::string noXml = std::string(4, '\0') + std::string("\x03\x00\x00\x00", 4) + "abc";
  EXPECT_THROW(target.LoadFromBlob(noXml), EfsError);
}

TEST(ShapeAssign, CopiesTheShapeAndItsEvents) {
  // Assign copies geometry, replaces the target's existing children with copies of the source's,
  // and carries the OnChange handlers, so a change on the copy fires the source's counter.
  TfsShape source;
  source.SetGeometry(1, 2, 3, 4, 0);
  TfsShape &sourceKid = AddNamed(source, "kid");
  int sourceChanges = 0, kidChanges = 0;
  source.OnChange = [&](TfsShape &) { ++sourceChanges; };
  sourceKid.OnChange = [&](TfsShape &) { ++kidChanges; };

  TfsShape target;
  AddNamed(target, "old");
  target.Assign(source);
  EXPECT_EQ(target.DocHeight(), 4);
  EXPECT_EQ(ChildNames(target), "kid");
  target.SetName("changed");
  EXPECT_EQ(sourceChanges, 1) << "the handler came along";
  target.GetShape(0)->SetName("changed");
  EXPECT_EQ(kidChanges, 1) << "children of the same class take their handlers";

  // Assigning a shape to itself must not clear its children before copying them.
  source.Assign(source);
  EXPECT_EQ(ChildNames(source), "kid") << "assigning a shape to itself keeps it";
}

// ---- undo ---------------------------------------------------------------------------------

// A root in a document recording undo, with children "a", "b", "c".
struct TUndoTree {
  // The three children are added before Forget, so every test starts with no recorded commands.
  FakeShapeDocument Doc;
  TfsShape Root;
  TUndoTree() {
    Root.SetDocument(&Doc);
    for (const char *name : {"a", "b", "c"})
      AddNamed(Root, name);
    Doc.Forget();
  }
};

TEST(ShapeUndo, APropertyCommandSetsTheOldValueBack) {
  // SetDocLeft records a command holding the old value. Executing it from the root finds b by ID,
  // sets 0 back, and records the reverse command holding 5.25. An ID that no shape has returns
  // false.
  TUndoTree t;
  TfsShape &b = *t.Root.GetShape(1);
  b.SetDocLeft(5.25f);
  ASSERT_EQ(t.Doc.Commands.size(), 1u);
  const std::unique_ptr<TfsCommand> command = std::move(t.Doc.Commands[0]);
  t.Doc.Forget();
  EXPECT_TRUE(t.Root.ExecuteCommand(*command)) << "found below the root";
  EXPECT_EQ(b.DocLeft(), 0);
  ASSERT_EQ(t.Doc.CommandNames(), std::vector<std::string>{"DocLeft"}) << "the way back";
  EXPECT_EQ(t.Doc.Commands[0]->Value, "5.25");

  TfsCommand nobody(ckProperty, 999, "DocLeft", "1");
  EXPECT_FALSE(t.Root.ExecuteCommand(nobody));
}

TEST(ShapeUndo, AnInsertionCommandDeletesTheChild) {
  // Inserting "d" records ckChildInserted with the index "3"; executing that command removes it
  // again.
  TUndoTree t;
  AddNamed(t.Root, "d");
  ASSERT_EQ(t.Doc.Commands.size(), 1u);
  EXPECT_EQ(t.Doc.Commands[0]->Kind, ckChildInserted);
  EXPECT_EQ(t.Doc.Commands[0]->Value, "3");
  EXPECT_TRUE(t.Root.ExecuteCommand(*t.Doc.Commands[0]));
  EXPECT_EQ(ChildNames(t.Root), "a,b,c");
}

TEST(ShapeUndo, ARemovalCommandRecreatesTheShapeWithItsIDAndChildren) {
  RegisterTestClasses();
  // The removal command holds the parent's ID, the class name and a snapshot stream rewound to 0.
  // The TMP entry moves out of the archive into the snapshot, while the entry named after a file
  // path stays.
  TUndoTree t;
  t.Doc.PutEntry("TMP0000001.hck", "abc");
  t.Doc.PutEntry("C:/pictures/cat.png", "defg");
  auto owned = std::make_unique<TResourceShape>();
  TResourceShape &pictures = *owned;
  pictures.Names = {"TMP0000001.hck", "C:/pictures/cat.png"};
  t.Root.InsertShape(1, std::move(owned));
  pictures.SetName("pictures");
  AddNamed(pictures, "g1");
  AddNamed(pictures, "g2");
  const int32_t id = pictures.ID();
  t.Doc.Forget();

  t.Root.DeleteShape(1);
  ASSERT_EQ(t.Doc.Commands.size(), 1u);
  const std::unique_ptr<TfsCommand> command = std::move(t.Doc.Commands[0]);
  EXPECT_EQ(command->Kind, ckChildRemoved);
  EXPECT_EQ(command->ShapeID, t.Root.ID());
  EXPECT_EQ(command->PropName, "ClassName");
  EXPECT_EQ(command->Value, "TResourceShape");
  ASSERT_NE(command->Stream(), nullptr);
  EXPECT_EQ(command->Stream()->Position(), 0);
  EXPECT_FALSE(t.Doc.Archive->StreamExists("TMP0000001.hck")) << "the snapshot holds it";
  EXPECT_TRUE(t.Doc.Archive->StreamExists("C:/pictures/cat.png")) << "named after a file";
  EXPECT_EQ(ChildNames(t.Root), "a,b,c");

  // Undoing rebuilds the shape at index 1 with its old ID, children, document and archive entry.
  t.Doc.Forget();
  EXPECT_TRUE(t.Root.ExecuteCommand(*command));
  EXPECT_EQ(ChildNames(t.Root), "a,pictures,b,c");
  TfsShape &back = *t.Root.GetShape(1);
  EXPECT_EQ(back.ClassName(), "TResourceShape");
  EXPECT_EQ(back.ID(), id);
  EXPECT_EQ(ChildNames(back), "g1,g2");
  EXPECT_EQ(back.Document(), &t.Doc);
  EXPECT_EQ(t.Doc.Entry("TMP0000001.hck"), "abc");
  // Only the way back is filed: the re-read children are no user action.
  ASSERT_EQ(t.Doc.Commands.size(), 1u);
  EXPECT_EQ(t.Doc.Commands[0]->Kind, ckChildInserted);
  EXPECT_EQ(t.Doc.Commands[0]->ShapeID, t.Root.ID());
  EXPECT_EQ(t.Doc.Commands[0]->Value, "1");
}

TEST(ShapeUndo, ExtractingRecordsTheRemovalToo) {
  // ExtractShape files a removal just as DeleteShape does. RecordRemoval then files nothing for a
  // null child or for a kind other than ckChildRemoved.
  TUndoTree t;
  std::unique_ptr<TfsShape> out = t.Root.ExtractShape(t.Root.GetShape(2));
  ASSERT_EQ(t.Doc.Commands.size(), 1u);
  EXPECT_EQ(t.Doc.Commands[0]->Kind, ckChildRemoved);
  t.Doc.Forget();
  t.Root.RecordRemoval(ckChildRemoved, nullptr);
  t.Root.RecordRemoval(ckProperty, t.Root.GetShape(0));
  EXPECT_TRUE(t.Doc.Commands.empty()) << "only kind 2, only for a child";
}

TEST(ShapeUndo, SetPropertyByNameTakesTheBaseKeysInAnyCase) {
  // Keys match in any case, a comma works as the decimal point, and -90 is stored as 270. Name and
  // unknown keys are ignored, and text that is not a number raises EConvertError.
  TfsShape s;
  s.SetPropertyByName("docleft", "12.5");
  s.SetPropertyByName("DOCTOP", "1,5");
  s.SetPropertyByName("DocWidth", "30");
  s.SetPropertyByName("DocHeight", "20");
  s.SetPropertyByName("docangle", "-90");
  s.SetPropertyByName("MasterAlpha", "128");
  s.SetPropertyByName("Name", "ignored");
  s.SetPropertyByName("NoSuchKey", "1");
  EXPECT_EQ(s.DocLeft(), 12.5f);
  EXPECT_EQ(s.DocTop(), 1.5f);
  EXPECT_EQ(s.DocWidth(), 30);
  EXPECT_EQ(s.DocHeight(), 20);
  EXPECT_EQ(s.DocAngle(), 270);
  EXPECT_EQ(s.MasterAlpha(), 128);
  EXPECT_EQ(s.Name(), "");
  EXPECT_THROW(s.SetPropertyByName("DocWidth", "wide"), EConvertError);
}

TEST(ShapeUndoText, FloatsComeBackExactly) {
  // The values include -0, extreme magnitudes and the smallest normal float. FloatToText writes
  // enough digits (12.3f becomes "12.3000001907349") that TextToFloat returns the identical float,
  // always with a dot. Reading also takes a comma, a plus sign and surrounding spaces, but rejects
  // empty text, nan, inf, out-of-range values and trailing junk with one fixed message.
  const float values[] = {0,           -0.0f,      0.1f,    12.3f,         1e-7f,
                          123456.789f, 359.99997f, -270.5f, 3.4028235e38f, 1.17549435e-38f};
  for (float v : values) {
    const std::string text = TfsShape::FloatToText(v);
    EXPECT_EQ(TfsShape::TextToFloat(text), v) << text;
    EXPECT_EQ(text.find(','), std::string::npos) << "C locale separator";
  }
  EXPECT_EQ(TfsShape::FloatToText(12.3f), "12.3000001907349");
  EXPECT_EQ(TfsShape::TextToFloat("12,5"), 12.5f);
  EXPECT_EQ(TfsShape::TextToFloat(" +2 "), 2.0f);
  for (const char *bad : {"", "abc", "nan", "inf", "1e39", "1.5x", "--1"}) {
    try {
      TfsShape::TextToFloat(bad);
      ADD_FAILURE() << "accepted \"" << bad << "\"";
    } catch (const EConvertError &e) {
      EXPECT_EQ(std::string(e.what()),
                "'" + std::string(bad) + "' is not a valid floating point value");
    }
  }
}

TEST(ShapeUndoText, BooleansAndFontStyles) {
  // Only the true-words listed count as true; "1" and empty text read as false. Font styles become
  // one letter each in fixed order, and all 16 combinations of the four flags round-trip.
  struct TCase {
    const char *Text;
    bool Value;
  } booleans[] = {{"True", true}, {"yes", true}, {"t", true}, {"False", false},
                  {"no", false},  {"", false},   {"1", false}};
  for (const TCase &c : booleans)
    EXPECT_EQ(TfsShape::TextToBool(c.Text), c.Value) << c.Text;
  EXPECT_EQ(TfsShape::FontStyleToText(fsBold | fsUnderline | fsStrikeOut), "BUS");
  EXPECT_EQ(TfsShape::FontStyleToText(0), "");
  for (int styles = 0; styles < 16; ++styles)
    EXPECT_EQ(TfsShape::TextToFontStyle(TfsShape::FontStyleToText(TfsFontStyles(styles))), styles);
}

TEST(ShapeUndoText, RecordedTextsOfTheTypedForms) {
  // Typed recorders turn their values into the same texts the converters produce. With Recording
  // turned off, nothing is filed.
  FakeShapeDocument doc;
  TfsShape s;
  s.SetDocument(&doc);
  s.RecordBoolean(ckProperty, "Flag", true);
  s.RecordInteger(ckProperty, "Count", -3);
  s.RecordFontStyle(ckProperty, "Style", fsItalic);
  ASSERT_EQ(doc.Commands.size(), 3u);
  EXPECT_EQ(doc.Commands[0]->Value, "True");
  EXPECT_EQ(doc.Commands[1]->Value, "-3");
  EXPECT_EQ(doc.Commands[2]->Value, "I");
  doc.Recording = false;
  s.RecordInteger(ckProperty, "Count", 1);
  EXPECT_EQ(doc.Commands.size(), 3u);
}

} // namespace
