// The designer opening a side of 2000 shapes (every shape read tells the
// designer, which updates its status bar), against parsing the same page's
// XML alone. The closing "ratio" line is what the designer and the shapes
// add to reading the text.
//
// One step of the effect panel's feather slider on a 12 MP photograph with
// a feathered oval: the panel's change and the shape's cache drawn again
// for the screen, against the same mask drawn again at the photograph's
// full resolution (as printing would). Its ratio line says how much the
// screen-resolution preview saves.
#include "BenchSupport.h"
#include "base/fsStream.h"
#include "designer/BrowserLauncher.h"
#include "designer/THeadlessWindow.h"
#include "designer/TL_main.h"
#include "designer/panels/TfrEffect.h"
#include "effects/fsMaskEffects.h"
#include "effects/fsStandardEffects.h"
#include "engine/fsDocument.h"
#include "engine/fsPage.h"
#include "persist/fsPlainXml.h"
#include "persist/nvStorage.h"
#include "shapes/fsBitmapShape.h"
#include "shapes/fsPolygonShape.h"
#include "shapes/fsStandardShapes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int ShapeCount = 2000;

class TNoBrowser : public TBrowserLauncher {
public:
  bool OpenUrl(const std::string &) override { return false; }
};

struct TSide {
  std::string Archive; // the side as a design file holds it
  std::string PageXml; // its page alone
};

const TSide &Side() {
  static const TSide side = [] {
    RegisterStandardShapes();
    RegisterStandardEffects();
    TfsDocument doc;
    for (int i = 0; i < ShapeCount; ++i) {
      auto r = std::make_unique<TfsRectangleShape>();
      r->SetBounds(float(i % 50), float(i / 50), 3, 2);
      r->SetName("shape " + std::to_string(i));
      doc.AddShape(std::move(r));
    }
    TMemoryStream out;
    doc.SaveToStream(out);
    TSide s;
    s.Archive = out.Bytes();
    TnvStorage storage;
    TMemoryStream in(s.Archive);
    storage.LoadFromStream(in);
    TMemoryStream page;
    storage.ReadStream("Page0001.xml", page);
    s.PageXml = page.Bytes();
    return s;
  }();
  return side;
}

struct TDesigner {
  TDesigner()
      : Folder(fs::temp_directory_path() / ("tallisyn-bench-" + std::to_string(getpid()))),
        Made(fs::create_directories(Folder)),
        Designer(Window, Browser, TFMain::TStartup{{}, Folder.string() + "/", ""}) {
    Designer.Create();
  }
  ~TDesigner() {
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }
  fs::path Folder;
  bool Made;
  THeadlessWindow Window;
  TNoBrowser Browser;
  TFTLMain Designer;
};

void OpenSide(TDesigner &d) {
  TMemoryStream in(Side().Archive);
  TfsDocument &doc = d.Designer.Document();
  doc.LoadFromStream(in);
  if (doc.ShapeCount() != ShapeCount)
    std::abort();
}

void ParseXml() {
  TPlainXml xml;
  xml.ReadFromString(Side().PageXml);
  benchmark::DoNotOptimize(xml.Root());
}

void BM_DesignerOpensSide(benchmark::State &state) {
  TDesigner d;
  for (auto _ : state)
    OpenSide(d);
}
BENCHMARK(BM_DesignerOpensSide)->Unit(benchmark::kMillisecond);

void BM_ParsePageXml(benchmark::State &state) {
  for (auto _ : state)
    ParseXml();
}
BENCHMARK(BM_ParsePageXml)->Unit(benchmark::kMillisecond);

// A photograph of 4000 x 3000 pixels on a 40 x 30 mm picture, given a
// feathered oval through the effect panel, its feather slider held in a
// drag.
struct TFeatheredPhoto {
  TFeatheredPhoto() {
    TBitmap32 photo;
    photo.SetSize(4000, 3000);
    for (int32_t y = 0; y < photo.Height(); ++y)
      for (int32_t x = 0; x < photo.Width(); ++x)
        photo.SetPixel(x, y,
                       0xFF000000u | static_cast<uint32_t>(x * 255 / 4000) << 16 |
                           static_cast<uint32_t>(y * 255 / 3000) << 8 |
                           static_cast<uint32_t>((x ^ y) & 0xFF));
    auto owned = std::make_unique<TfsBitmapShape>();
    owned->Image().SetBitmap(&photo);
    owned->SetBounds(10, 10, 40, 30);
    Photo = owned.get();
    Doc.AddShape(std::move(owned));
    Photo->SetSelected(true);
    Doc.SetFocusShape(Photo);
    Panel.SetDocument(&Doc);
    const auto &items = Panel.Control("lbAvailable")->Items;
    Panel.ItemChosen("lbAvailable", static_cast<int>(std::find(items.begin(), items.end(), "Mask") -
                                                     items.begin()));
    Panel.ButtonClicked("btnAddEffect");
    Panel.ItemChosen("cbbMaskKind", 1); // oval
    Panel.ButtonClicked("btnAddMask");
    Panel.ItemChosen("cbbMaskKind", 0); // feather
    Panel.ButtonClicked("btnAddMask");
    Mask = static_cast<TfsMaskEffect *>(Photo->Effects(0));
    if (!Mask || Mask->MaskCount() != 2)
      std::abort();
    Screen.SetSize(1000, 700);
    Full.SetSize(4200, 3200);
  }
  // A slider step as the view shows it: the panel's change, then the
  // page's part under the shape painted at the view's scale.
  void ScreenStep() {
    Panel.SliderMoved("trbFeather", (++Steps & 1) ? 50 : 60);
    // The step must have dropped the cache, or nothing is measured.
    if (Photo->CacheDpm() != 0)
      std::abort();
    TDeviceContext context = Doc.ScreenContext(*Doc.CurrentPage());
    const float s = context.DestDpm;
    TfsShape::RenderShape(*Photo, Screen, TFloatRect{0, 0, 1000 / s, 700 / s}, context, false);
    // Drawn again at the view's resolution, far below the photograph's.
    if (Photo->CacheDpm() <= 0 || Photo->CacheDpm() > 20)
      std::abort();
  }
  // The same change with the cache drawn at the photograph's own 100
  // pixels per mm.
  void FullStep() {
    auto *feather = static_cast<TfsFeatherMask *>(Mask->Masks(1));
    feather->SetFeather((++Steps & 1) ? 0.05f : 0.06f);
    TDeviceContext context;
    context.DeviceType = dtPrinter;
    context.DestDpm = context.CacheDpm = 100;
    TfsShape::RenderShape(*Photo, Full, TFloatRect{9, 9, 51, 41}, context, false);
  }
  // The classes are known before the panel lists them, as at start-up.
  bool Registered = [] {
    RegisterStandardShapes();
    RegisterStandardEffects();
    return true;
  }();
  TfsDocument Doc;
  TfsBitmapShape *Photo = nullptr;
  TfsMaskEffect *Mask = nullptr;
  TfrEffect Panel;
  TBitmap32 Screen, Full;
  int Steps = 0;
};

TFeatheredPhoto &FeatheredPhoto() {
  static TFeatheredPhoto photo;
  return photo;
}

void BM_FeatherSliderStep12MP(benchmark::State &state) {
  TFeatheredPhoto &p = FeatheredPhoto();
  for (auto _ : state)
    p.ScreenStep();
}
BENCHMARK(BM_FeatherSliderStep12MP)->Unit(benchmark::kMillisecond);

void BM_FeatherFullResolution12MP(benchmark::State &state) {
  TFeatheredPhoto &p = FeatheredPhoto();
  for (auto _ : state)
    p.FullStep();
}
BENCHMARK(BM_FeatherFullResolution12MP)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  TDesigner d;
  const auto t = InterleavedMedianSeconds({[&] { OpenSide(d); }, ParseXml}, 9);
  std::printf("ratio designer_open_2000_shapes %.3f\n", t[0] / t[1]);
  TFeatheredPhoto &p = FeatheredPhoto();
  const auto f = InterleavedMedianSeconds({[&] { p.ScreenStep(); }, [&] { p.FullStep(); }}, 7);
  std::printf("ratio feather_slider_step_12mp %.3f\n", f[0] / f[1]);
  benchmark::Shutdown();
  return 0;
}
