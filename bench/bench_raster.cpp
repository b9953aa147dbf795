// Raster speed against mature peers on identical work: antialiased polygon
// fills, stretching and the rotating map sampler, each drawn onto an opaque
// white page. Every peer's picture is compared with ours once, so that no
// side wins by skipping work. The last lines are "ratio <workload> <x>":
// our median time over the peer's.
#include "BenchSupport.h"
#include "raster/fsGR32.h"
#include "raster/fsGR32_Polygons.h"
#include "raster/fsGR32_Transforms.h"
#include "raster/fsSampler.h"
#include "raster/fsTransform.h"

#include <benchmark/benchmark.h>

#ifdef HAVE_CAIRO
#include <cairo.h>
#endif
#ifdef HAVE_QT
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace {

using Contour = std::vector<std::pair<double, double>>;
// A filled shape: each contour is a closed polygon of (x, y) points with its closing edge implied.
// Winding picks nonzero fill when true and even-odd when false, and each side maps it to its own
// fill rule.
struct TShape {
  std::vector<Contour> Contours;
  bool Winding = false;
};

// Straight, not premultiplied, $AARRGGBB. The peers get the same components split out: 128/255
// alpha for cairo and QColor alpha 128 for Qt.
constexpr TColor32 FillColour = 0x80205FC0; // alpha 0.5

// ---------------------------------------------------------------------------
// Shapes, centred on (c, c)

Contour Ellipse(double c, double rx, double ry, bool reverse = false) {
  // One vertex per pixel of the larger radius, at least 16. For r = 250 the ellipse of
  // EllipseShape gets 250 vertices; for r = 16 it gets 16.
  const int n = std::max(16, static_cast<int>(std::max(rx, ry)));
  Contour pts;
  for (int i = 0; i < n; ++i) {
    // The sign flips the direction of travel, so a reversed contour winds opposite to a forward
    // one. Glyph relies on this to cut its counter under nonzero fill.
    const double a = (reverse ? -1 : 1) * 2 * std::numbers::pi * i / n;
    // Both coordinates are offset from the same c, so the centre is (c, c).
    pts.push_back({c + rx * std::cos(a), c + ry * std::sin(a)});
  }
  return pts;
}

TShape Star10(double c, double r) {
  Contour pts;
  for (int i = 0; i < 20; ++i) {
    // 20 vertices 18 degrees apart, starting straight up and alternating the full and half radius.
    // The result is a ten-pointed star with no crossing edges, so either fill rule gives the same
    // picture.
    const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 10;
    const double rr = i % 2 ? r * 0.5 : r;
    pts.push_back({c + rr * std::cos(a), c + rr * std::sin(a)});
  }
  return {{pts}, false};
}

TShape Pentagram(double c, double r, bool winding) {
  Contour pts;
  for (int i = 0; i < 5; ++i) {
    // Stepping 144 degrees visits every second vertex of a pentagon, so the edges cross and the
    // central pentagon is wound twice. Even-odd leaves it empty and nonzero fills it, which is the
    // difference the two star5 cases measure.
    const double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    pts.push_back({c + r * std::cos(a), c + r * std::sin(a)});
  }
  return {{pts}, winding};
}

TShape EllipseShape(double c, double r) {
  return {{Ellipse(c, r, r * 0.7)}, false};
}

// A 24-gon: about the area a page-sized background or mask covers.
TShape PageRoundel(double c, double r) {
  Contour pts;
  for (int i = 0; i < 24; ++i) {
    // Offset by 0.3 of a step, so no vertex lies on the horizontal or vertical through the centre.
    const double a = 2 * std::numbers::pi * (i + 0.3) / 24;
    pts.push_back({c + r * std::cos(a), c + r * std::sin(a)});
  }
  return {{pts}, false};
}

// Like a "b": a bowl with its counter, and a stem with a serif.
TShape Glyph(double c, double r) {
  TShape s;
  // Nonzero fill lets the overlapping stem and serif add up instead of cancelling, while the
  // counter, wound the other way, is subtracted from the bowl.
  s.Winding = true;
  s.Contours.push_back(Ellipse(c + r * 0.15, r * 0.55, r * 0.6));
  s.Contours.push_back(Ellipse(c + r * 0.15, r * 0.3, r * 0.38, true));
  // Left edge, top and stem width. For r = 64 at c = 74 the stem spans x 38.8 to 56.72 and y 10 to
  // 112.4.
  const double l = c - r * 0.55, t = c - r, w = r * 0.28;
  s.Contours.push_back({{l, t}, {l + w, t}, {l + w, c + r * 0.6}, {l, c + r * 0.6}});
  // The serif reaches 0.2 r left of the stem, shares its top edge and is 0.1 r tall.
  s.Contours.push_back(
      {{l - r * 0.2, t}, {l + w, t}, {l + w, t + r * 0.1}, {l - r * 0.2, t + r * 0.1}});
  return s;
}

// ---------------------------------------------------------------------------
// Pictures

struct TPage {
  int W = 0, H = 0;
  // Row-major, W * H entries with no row padding, so pages from every side compare index by index.
  std::vector<uint32_t> Px; // $AARRGGBB, opaque
};

// Each reference and each timed page starts opaque white, as the cairo and Qt pages do.
void WhitePage(TBitmap32 &b, int w, int h) {
  b.SetSize(w, h);
  b.FillAll(clWhite32);
}

TPage PageOf(const TBitmap32 &b) {
  TPage p{b.Width(), b.Height(), {}};
  // Copies PixelCount pixels straight from Bits, reading the bitmap as one unpadded block.
  p.Px.assign(b.Bits(), b.Bits() + b.PixelCount());
  return p;
}

// A picture with smooth gradients and some detail, opaque.
void Picture(TBitmap32 &b, int w, int h) {
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    TColor32 *row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      // Red ramps left to right and green top to bottom, up to 254 (x = 999 of w = 1000 gives
      // 254). Blue swings between 0 and 255 around 127.5.
      const int r = (x * 255) / w;
      const int g = (y * 255) / h;
      const int bl = static_cast<int>(127.5 + 127.5 * std::sin(x * 0.02) * std::cos(y * 0.017));
      row[x] = Color32(r, g, bl);
    }
  }
}

// Filled once per workload by the Register functions before any peer is compared. Compare
// therefore reads the picture drawn on a fresh page, not the timed page that keeps being drawn
// over.
std::map<std::string, TPage> Reference; // our pictures by workload
// Set by any failed comparison; main prints one summary warning after the report.
bool Mismatch = false;

void Compare(const std::string &workload, const std::string &peer, const TPage &theirs) {
  const TPage &ours = Reference[workload];
  // Pages of different sizes can't be compared pixel by pixel, so this one is flagged and skipped.
  if (ours.W != theirs.W || ours.H != theirs.H) {
    std::printf("warning: %s: %s picture has another size\n", workload.c_str(), peer.c_str());
    Mismatch = true;
    return;
  }
  double sum[3] = {0, 0, 0};
  size_t far = 0;
  for (size_t i = 0; i < ours.Px.size(); ++i) {
    int worst = 0;
    for (int l = 0; l < 3; ++l) {
      // Channels l = 0, 1, 2 are the low three bytes: blue, green and red. Alpha is left out
      // because every page is opaque.
      const int d = int((ours.Px[i] >> (8 * l)) & 255) - int((theirs.Px[i] >> (8 * l)) & 255);
      // Signed sums, so edge differences in opposite directions cancel and only a bias over the
      // whole picture shows.
      sum[l] += d;
      worst = std::max(worst, std::abs(d));
    }
    // Counts pixels with any channel more than 2 apart; this count is only printed and never
    // causes a warning by itself.
    far += worst > 2;
  }
  const double n = static_cast<double>(ours.Px.size());
  // The largest channel's mean signed difference. For example, a blue sum of -30000 over 10000
  // pixels gives 3.0, which is above the limit of 2.
  const double meanDiff =
      std::max({std::abs(sum[0]) / n, std::abs(sum[1]) / n, std::abs(sum[2]) / n});
  // Antialiasing and filters differ at edges by design; the means may not.
  if (meanDiff > 2) {
    std::printf("warning: %s: %s differs from ours by %.2f per channel on average "
                "(%zu pixels beyond 2)\n",
                workload.c_str(), peer.c_str(), meanDiff, far);
    Mismatch = true;
  }
}

// ---------------------------------------------------------------------------
// Ours

std::unique_ptr<TPolygon32> OurPolygon(const TShape &s) {
  auto p = std::make_unique<TPolygon32>();
  p->SetSmoothed(true);
  p->SetFillRule(s.Winding ? pfWinding : pfAlternate);
  // Every contour after the first opens with StartContour, so the first fills the polygon's
  // initial contour and no empty contour is made.
  bool first = true;
  for (const Contour &c : s.Contours) {
    if (!first)
      p->StartContour();
    first = false;
    for (auto [x, y] : c)
      p->AppendPoint({Fixed(x), Fixed(y)});
  }
  return p;
}

#ifdef HAVE_CAIRO
// S is the surface and C the context drawing on it; the page owns both and frees the context
// before the surface.
struct TCairoPage {
  cairo_surface_t *S;
  cairo_t *C;
  TCairoPage(int w, int h) {
    S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    C = cairo_create(S);
    cairo_set_source_rgb(C, 1, 1, 1);
    // The page is painted opaque, so after drawing, cairo's premultiplied ARGB32 reads the same as
    // straight $AARRGGBB.
    cairo_paint(C);
  }
  ~TCairoPage() {
    cairo_destroy(C);
    cairo_surface_destroy(S);
  }
  TPage Page() {
    // Flush completes cairo's pending drawing before its memory is read directly.
    cairo_surface_flush(S);
    TPage p{cairo_image_surface_get_width(S), cairo_image_surface_get_height(S), {}};
    const int stride = cairo_image_surface_get_stride(S);
    const unsigned char *d = cairo_image_surface_get_data(S);
    for (int y = 0; y < p.H; ++y)
      for (int x = 0; x < p.W; ++x)
        p.Px.push_back(reinterpret_cast<const uint32_t *>(d + y * stride)[x]);
    return p;
  }
};

cairo_surface_t *CairoPicture(const TBitmap32 &b) {
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.Width(), b.Height());
  const int stride = cairo_image_surface_get_stride(s);
  unsigned char *d = cairo_image_surface_get_data(s);
  for (int y = 0; y < b.Height(); ++y)
    std::memcpy(d + y * stride, b.ScanLine(y), static_cast<size_t>(b.Width()) * 4);
  // Tells cairo that its surface memory was written from outside.
  cairo_surface_mark_dirty(s);
  return s;
}

void CairoFill(cairo_t *c, const TShape &s) {
  for (const Contour &ct : s.Contours) {
    // Each contour opens a subpath at its first point, so each contour needs at least one point;
    // close_path adds the closing edge.
    cairo_move_to(c, ct[0].first, ct[0].second);
    for (size_t i = 1; i < ct.size(); ++i)
      cairo_line_to(c, ct[i].first, ct[i].second);
    cairo_close_path(c);
  }
  cairo_set_fill_rule(c, s.Winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgba(c, ((FillColour >> 16) & 255) / 255.0, ((FillColour >> 8) & 255) / 255.0,
                        (FillColour & 255) / 255.0, (FillColour >> 24) / 255.0);
  // cairo_fill consumes the path, so each timed call builds and draws the shape afresh over the
  // same page.
  cairo_fill(c);
}
#endif

#ifdef HAVE_QT
QImage QtPage(int w, int h) {
  // Premultiplied ARGB32 keeps one 32-bit $AARRGGBB word per pixel, like TBitmap32, so rows copy
  // across without conversion.
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  return img;
}

TPage PageOf(const QImage &img) {
  TPage p{img.width(), img.height(), {}};
  for (int y = 0; y < img.height(); ++y) {
    const uint32_t *row = reinterpret_cast<const uint32_t *>(img.constScanLine(y));
    p.Px.insert(p.Px.end(), row, row + img.width());
  }
  return p;
}

QImage QtPicture(const TBitmap32 &b) {
  QImage img(b.Width(), b.Height(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < b.Height(); ++y)
    std::memcpy(img.scanLine(y), b.ScanLine(y), static_cast<size_t>(b.Width()) * 4);
  return img;
}

QPainterPath QtPath(const TShape &s) {
  QPainterPath path;
  path.setFillRule(s.Winding ? Qt::WindingFill : Qt::OddEvenFill);
  for (const Contour &ct : s.Contours) {
    path.moveTo(ct[0].first, ct[0].second);
    for (size_t i = 1; i < ct.size(); ++i)
      path.lineTo(ct[i].first, ct[i].second);
    path.closeSubpath();
  }
  return path;
}

QColor QtFillColour() {
  return QColor((FillColour >> 16) & 255, (FillColour >> 8) & 255, FillColour & 255,
                FillColour >> 24);
}
#endif

// ---------------------------------------------------------------------------
// (a) fills

struct TFillCase {
  std::string Name;
  // A plain function pointer; the capture-less lambdas in FillCases convert to it.
  TShape (*Make)(double c, double r);
  // Every case draws at each of these radii unless it gives its own list, as a4_polygon does with
  // 1200 (a 2420-pixel page).
  std::vector<int> Radii = {16, 64, 250};
};

const std::vector<TFillCase> &FillCases() {
  static const std::vector<TFillCase> cases = {
      {"star10", Star10},
      {"star5_evenodd", [](double c, double r) { return Pentagram(c, r, false); }},
      {"star5_nonzero", [](double c, double r) { return Pentagram(c, r, true); }},
      {"ellipse", EllipseShape},
      {"glyph", Glyph},
      // Most of an A4 page at 300 dpi: a background or a cut-out mask.
      {"a4_polygon", PageRoundel, {1200}},
  };
  return cases;
}

// Each workload's sides, by workload and side ("ours", "cairo", "qt"): a
// draw that keeps its page and state, timed by the benchmark library for
// the report and in turns for the ratio lines.
std::map<std::string, std::map<std::string, std::function<void()>>> Works;

void Register(const std::string &Work, const std::string &Side, bool Milliseconds,
              std::function<void()> Draw) {
  // Stored for the ratio phase and also copied into the benchmark closure, so both time the same
  // draw on the same shared page. The name "Work/Side" is split again by TRanReporter.
  Works[Work][Side] = Draw;
  auto *b = benchmark::RegisterBenchmark((Work + "/" + Side).c_str(), [Draw](benchmark::State &st) {
    for (auto _ : st)
      Draw();
  });
  if (Milliseconds)
    b->Unit(benchmark::kMillisecond);
}

// The console report, remembering which workloads ran, so that a filter
// on the command line limits the ratio lines too.
class TRanReporter : public benchmark::ConsoleReporter {
public:
  std::set<std::string> Ran;
  void ReportRuns(const std::vector<Run> &Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run &r : Runs) {
      const std::string name = r.run_name.str();
      // Cuts at the last '/': "fill_glyph_r64/ours" gives "fill_glyph_r64". main skips any
      // workload not in this set.
      Ran.insert(name.substr(0, name.rfind('/')));
    }
  }
};

#ifdef HAVE_QT
// A page with its painter, which must go first.
struct TQtCanvas {
  QImage Img;
  QPainter P;
  // The painter begins on Img once and stays active for the canvas's life, so each timed fillPath
  // blends onto the same page.
  TQtCanvas(int W, int H) : Img(QtPage(W, H)), P(&Img) { P.setRenderHint(QPainter::Antialiasing); }
};
#endif

void RegisterFills() {
  for (const TFillCase &fc : FillCases())
    for (int r : fc.Radii) {
      const std::string work = "fill_" + fc.Name + "_r" + std::to_string(r);
      // The shape plus a 10-pixel margin on each side: r = 64 gives a 148 x 148 page centred at
      // 74.
      const int size = 2 * r + 20;
      const TShape shape = fc.Make(size / 2.0, r);
      {
        TBitmap32 page;
        WhitePage(page, size, size);
        OurPolygon(shape)->FillContours(page, FillColour);
        Reference[work] = PageOf(page);
      }
      {
        // Shared pointers keep the page and polygon alive after this block, shared by every copy
        // of the draw. The timed page is never compared, since fills keep landing on it.
        auto page = std::make_shared<TBitmap32>();
        WhitePage(*page, size, size);
        std::shared_ptr<TPolygon32> poly = OurPolygon(shape);
        Register(work, "ours", false, [page, poly] {
          poly->FillContours(*page, FillColour);
          benchmark::DoNotOptimize(page->Bits());
        });
      }
#ifdef HAVE_CAIRO
      {
        TCairoPage cp(size, size);
        CairoFill(cp.C, shape);
        Compare(work, "cairo", cp.Page());
      }
      {
        // The cairo page lives on in the closure; its path is rebuilt on each call.
        auto cp = std::make_shared<TCairoPage>(size, size);
        Register(work, "cairo", false, [cp, shape] {
          CairoFill(cp->C, shape);
          cairo_surface_flush(cp->S);
        });
      }
#endif
#ifdef HAVE_QT
      {
        QImage img = QtPage(size, size);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The same antialiasing hint as the timed canvas, so the compared draw and the timed draw
        // agree.
        p.fillPath(QtPath(shape), QtFillColour());
        p.end();
        Compare(work, "qt", PageOf(img));
      }
      {
        auto canvas = std::make_shared<TQtCanvas>(size, size);
        const QPainterPath path = QtPath(shape);
        Register(work, "qt", false, [canvas, path] { canvas->P.fillPath(path, QtFillColour()); });
      }
#endif
    }
}

// ---------------------------------------------------------------------------
// (b) stretching, (c) the map sampler

TBitmap32 &BigPicture() {
  static TBitmap32 b;
  // Built only on first use, then reused by every case and closure that names it.
  if (b.IsBlank())
    Picture(b, 4000, 3000);
  return b;
}

TBitmap32 &SmallPicture() {
  static TBitmap32 b;
  if (b.IsBlank())
    Picture(b, 1000, 750);
  return b;
}

struct TStretchCase {
  std::string Name;
  TBitmap32 &(*Source)();
  int W, H;
  int Kind; // 0 stretch with Filter, 1 area averaging
  TStretchFilter Filter;
#ifdef HAVE_CAIRO
  cairo_filter_t CairoFilter;
#endif
};

void OurStretch(const TStretchCase &sc, TBitmap32 &page) {
  TBitmap32 &src = sc.Source();
  // Kind 1 averages areas with the linear filter. Otherwise TransferStretched uses the case's
  // Filter. Both draw opaquely over the whole page.
  if (sc.Kind == 1)
    DrawOntoAveraged(page, Rect(0, 0, sc.W, sc.H), src, src.BoundsRect(), sfLinear, dmOpaque);
  else
    TransferStretched(page, Rect(0, 0, sc.W, sc.H), page.BoundsRect(), src, src.BoundsRect(),
                      sc.Filter, dmOpaque, nullptr);
}

void RegisterStretches() {
  // Each case pairs our filter with a cairo filter: GOOD for linear halving and averaging, BEST
  // for Lanczos, BILINEAR for enlarging.
  std::vector<TStretchCase> cases = {
#ifdef HAVE_CAIRO
      {"stretch_half_linear", BigPicture, 2000, 1500, 0, sfLinear, CAIRO_FILTER_GOOD},
      {"stretch_quarter_average", BigPicture, 1000, 750, 1, sfLinear, CAIRO_FILTER_GOOD},
      {"stretch_half_lanczos", BigPicture, 2000, 1500, 0, sfLanczos, CAIRO_FILTER_BEST},
      {"stretch_enlarge4_linear", SmallPicture, 4000, 3000, 0, sfLinear, CAIRO_FILTER_BILINEAR},
#else
      {"stretch_half_linear", BigPicture, 2000, 1500, 0, sfLinear},
      {"stretch_quarter_average", BigPicture, 1000, 750, 1, sfLinear},
      {"stretch_half_lanczos", BigPicture, 2000, 1500, 0, sfLanczos},
      {"stretch_enlarge4_linear", SmallPicture, 4000, 3000, 0, sfLinear},
#endif
  };
  for (const TStretchCase &sc : cases) {
    {
      TBitmap32 page;
      WhitePage(page, sc.W, sc.H);
      OurStretch(sc, page);
      Reference[sc.Name] = PageOf(page);
    }
    {
      auto page = std::make_shared<TBitmap32>();
      WhitePage(*page, sc.W, sc.H);
      Register(sc.Name, "ours", true, [sc, page] { OurStretch(sc, *page); });
    }
#ifdef HAVE_CAIRO
    auto cairoDraw = [sc](TCairoPage &cp, cairo_surface_t *src) {
      cairo_save(cp.C);
      // Maps the source onto the page: 2000 / 4000 = 0.5 for halving, 4000 / 1000 = 4 for
      // enlarging.
      cairo_scale(cp.C, double(sc.W) / sc.Source().Width(), double(sc.H) / sc.Source().Height());
      cairo_set_source_surface(cp.C, src, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cp.C), sc.CairoFilter);
      // PAD repeats border pixels for samples taken past the edge, so the picture's edges don't
      // fade toward transparent.
      cairo_pattern_set_extend(cairo_get_source(cp.C), CAIRO_EXTEND_PAD);
      // SOURCE replaces page pixels instead of blending, as dmOpaque does for ours.
      cairo_set_operator(cp.C, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cp.C);
      // Restoring undoes the scale, so repeated timed calls don't compound it.
      cairo_restore(cp.C);
      cairo_surface_flush(cp.S);
    };
    {
      TCairoPage cp(sc.W, sc.H);
      cairo_surface_t *src = CairoPicture(sc.Source());
      cairoDraw(cp, src);
      cairo_surface_destroy(src);
      Compare(sc.Name, "cairo", cp.Page());
    }
    {
      auto cp = std::make_shared<TCairoPage>(sc.W, sc.H);
      // One source surface is shared by all copies of the closure and destroyed with the last one.
      std::shared_ptr<cairo_surface_t> src(CairoPicture(sc.Source()), cairo_surface_destroy);
      Register(sc.Name, "cairo", true, [cairoDraw, cp, src] { cairoDraw(*cp, src.get()); });
    }
#endif
#ifdef HAVE_QT
    {
      const QImage src = QtPicture(sc.Source());
      // Qt scales into a new image rather than onto the white page; because the source is opaque,
      // the pictures still compare.
      const QImage out = src.scaled(sc.W, sc.H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      Compare(sc.Name, "qt", PageOf(out));
    }
    {
      const QImage src = QtPicture(sc.Source());
      Register(sc.Name, "qt", true, [sc, src] {
        // Each timed call includes allocating the result image.
        QImage out = src.scaled(sc.W, sc.H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(out.constBits());
      });
    }
#endif
  }
}

// The 1000-pixel square turned 30 degrees spans 1000 × (cos 30 + sin 30), about 1366 pixels, so it
// fits on 1400.
constexpr int RotPage = 1400;
constexpr double RotAngle = 30;

void OurRotate(TfsMapSampler &s) {
  s.Draw(FloatRect(0, 0, 1000, 1000));
}

// Our sampler with its page and transform, which it points at.
struct TOurRotation {
  TBitmap32 Page;
  TfsAffineTransform Transform;
  TfsMapSampler Sampler;
  // The sampler keeps the addresses of Src, Page and Transform. Src must outlive this object, and
  // the object must stay where it was built, as make_shared does for the timed copy.
  TOurRotation(const TBitmap32 &Src, void (*Setup)(TfsAffineTransform &)) {
    WhitePage(Page, RotPage, RotPage);
    Setup(Transform);
    Sampler.SetSource(&Src);
    Sampler.SetDestination(&Page);
    Sampler.SetTransform(&Transform);
  }
};

void RegisterSampler() {
  // Static, so it outlives this function; the timed sampler still points at it when the benchmarks
  // run.
  static TBitmap32 src;
  Picture(src, 1000, 1000);
  auto setup = [](TfsAffineTransform &t) {
    t.Rotate(500, 500, RotAngle);
    t.Translate(200, 200);
  };
  const std::string work = "sampler_rotate30";
  {
    TOurRotation r(src, setup);
    OurRotate(r.Sampler);
    Reference[work] = PageOf(r.Page);
  }
  {
    auto r = std::make_shared<TOurRotation>(src, setup);
    Register(work, "ours", true, [r] { OurRotate(r->Sampler); });
  }
#ifdef HAVE_CAIRO
  auto cairoDraw = [](TCairoPage &cp, cairo_surface_t *s) {
    cairo_save(cp.C);
    // Moves the source centre (500, 500) to the page centre (700, 700), turning the picture about
    // it.
    cairo_translate(cp.C, 700, 700);
    cairo_rotate(cp.C, RotAngle * std::numbers::pi / 180);
    cairo_translate(cp.C, -500, -500);
    cairo_set_source_surface(cp.C, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cp.C), CAIRO_FILTER_GOOD);
    cairo_paint(cp.C);
    cairo_restore(cp.C);
    cairo_surface_flush(cp.S);
  };
  {
    TCairoPage cp(RotPage, RotPage);
    cairo_surface_t *s = CairoPicture(src);
    cairoDraw(cp, s);
    cairo_surface_destroy(s);
    Compare(work, "cairo", cp.Page());
  }
  {
    auto cp = std::make_shared<TCairoPage>(RotPage, RotPage);
    std::shared_ptr<cairo_surface_t> s(CairoPicture(src), cairo_surface_destroy);
    Register(work, "cairo", true, [cairoDraw, cp, s] { cairoDraw(*cp, s.get()); });
  }
#endif
#ifdef HAVE_QT
  auto qtDraw = [](QImage &page, const QImage &img) {
    QPainter p(&page);
    // Asks for filtered sampling; a new painter is made and ended on each call.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(700, 700);
    p.rotate(RotAngle);
    p.translate(-500, -500);
    p.drawImage(0, 0, img);
  };
  {
    QImage page = QtPage(RotPage, RotPage);
    qtDraw(page, QtPicture(src));
    Compare(work, "qt", PageOf(page));
  }
  {
    auto page = std::make_shared<QImage>(QtPage(RotPage, RotPage));
    const QImage img = QtPicture(src);
    Register(work, "qt", true, [qtDraw, page, img] { qtDraw(*page, img); });
  }
#endif
}

} // namespace

int main(int argc, char **argv) {
  RegisterFills();
  RegisterStretches();
  RegisterSampler();
  // Registration comes before Initialize, which strips the flags it knows; any argument left over
  // ends the run with an error.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  TRanReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The console reporter leaves a colour reset at the start of the next
  // line; the ratio lines must begin the line.
  std::printf("\n");
  if (Mismatch)
    std::printf("warning: some peer pictures differ from ours (see above)\n");
  // One line per workload against its peer: cairo where there is one (with
  // its best filter for Lanczos, since nothing else matches that quality),
  // Qt otherwise. Qt's figures for stretching and sampling are printed for
  // information: its smooth scaling is neither bilinear nor Lanczos. The
  // sides are timed in turns, each turn long enough for the clock.
  constexpr int Runs = 15;
  for (const auto &[work, sides] : Works) {
    // Skips workloads without our side or left out by a command-line filter.
    if (!sides.count("ours") || !reporter.Ran.count(work))
      continue;
    std::vector<std::string> names = {"ours"};
    for (const char *peer : {"cairo", "qt"})
      if (sides.count(peer))
        names.push_back(peer);
    // No peer library built in, so there is nothing to compare against.
    if (names.size() == 1)
      continue;
    const double once = MedianSeconds(sides.at("ours"), 3);
    // Repeats per turn so that each turn lasts about 2 ms. once = 0.1 ms gives 20 repeats; once =
    // 5 ms gives 0 and thus 1. The 1e-9 floor prevents division by zero.
    const int repeat = std::max(1, static_cast<int>(2e-3 / std::max(once, 1e-9)));
    std::vector<std::function<void()>> turns;
    for (const std::string &n : names)
      turns.push_back([draw = sides.at(n), repeat] {
        for (int i = 0; i < repeat; ++i)
          draw();
      });
    const std::vector<double> t = InterleavedMedianSeconds(turns, Runs);
    std::printf("median %s", work.c_str());
    for (size_t k = 0; k < names.size(); ++k)
      std::printf(" %s %.3f ms", names[k].c_str(), t[k] / repeat * 1e3);
    std::printf("\n");
    // names[1] is cairo when it is built, otherwise Qt.
    std::printf("ratio %s %.3f\n", work.c_str(), t[0] / t[1]);
    const bool picture = work.rfind("sampler_", 0) == 0 || work.rfind("stretch_", 0) == 0;
    // t[2] exists only when both peers are present, which the size check ensures.
    if (picture && names.size() == 3)
      std::printf("info %s ours/qt %.3f\n", work.c_str(), t[0] / t[2]);
  }
  return 0;
}
