// The designer opening a side of 2000 shapes (every shape read tells the
// designer, which updates its status bar), against parsing the same page's
// XML alone. The closing "ratio" line is what the designer and the shapes
// add to reading the text.
#include "BenchSupport.h"
#include "base/fsStream.h"
#include "designer/BrowserLauncher.h"
#include "designer/THeadlessWindow.h"
#include "designer/TL_main.h"
#include "effects/fsStandardEffects.h"
#include "engine/fsDocument.h"
#include "persist/fsPlainXml.h"
#include "persist/nvStorage.h"
#include "shapes/fsPolygonShape.h"
#include "shapes/fsStandardShapes.h"

#include <benchmark/benchmark.h>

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

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  TDesigner d;
  const auto t = InterleavedMedianSeconds({[&] { OpenSide(d); }, ParseXml}, 9);
  std::printf("ratio designer_open_2000_shapes %.3f\n", t[0] / t[1]);
  benchmark::Shutdown();
  return 0;
}
