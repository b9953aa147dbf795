// Writing and reading a page file of about 5 MB: a few hundred text
// properties and one large embedded picture in Base64, as a saved page is.
// The last lines compare reading with expat parsing the same bytes (its
// handlers only count, but it still looks at every byte) and writing with
// reading: "ratio <workload> <x>".
#include "BenchSupport.h"
#include "persist/fsPlainXml.h"

#include <benchmark/benchmark.h>
#ifdef HAVE_EXPAT
#include <expat.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Returns 3,700,000 fixed pseudo-random bytes, so every run and every benchmark encodes the same
// picture; in Base64 that is 4 × ceil(3,700,000 / 3) = 4,933,336 characters, which makes up most
// of the page file's roughly 5 MB.
std::string PictureBytes() {
  std::string bytes(3700000, '\0');
  uint32_t x = 12345;
  for (auto &b : bytes) {
    // Only the top byte of the state is kept, because the low bits of a power-of-two-modulus
    // linear congruential generator repeat with short periods.
    x = x * 1103515245u + 12345u;
    b = static_cast<char>(x >> 24);
  }
  return bytes;
}

// Fills the root with an Index attribute, then 300 text-like shapes, then a 301st shape holding
// Resource/Data with the picture; the text contains '&' and '<', so writing and reading both go
// through escaping.
void BuildPage(TPlainXml &doc, const std::string &picture) {
  TXmlNode &page = *doc.Root();
  page.AddAttr("Index", 1);
  for (int i = 0; i < 300; ++i) {
    TXmlNode *shape = page.NewChild("shape");
    shape->StoreString("ClassName", "TfsTextShape", "");
    shape->StoreString("Text", "Line " + std::to_string(i) + " & more <text>", "");
    shape->StoreFloat("Left", i * 1.25, 0);
    shape->StoreFloat("Top", i * 0.75, 0);
    shape->StoreColor("Color", 0x00FF8040, 0);
    shape->StoreBool("Visible", false, true);
  }
  // This shape is the root's child at index 300, which BM_XmlDecodePicture looks up by that
  // position.
  TXmlNode *res = page.NewChild("shape")->NewChild("Resource");
  res->StoreString("Format", "png", "");
  res->NewChild("Data")->WriteBinary(picture.data(), static_cast<int64_t>(picture.size()));
}

// Builds a fresh document in the given layout and returns its text, for callers that need only the
// bytes.
std::string PageText(int layout, const std::string &picture) {
  TPlainXml doc("Page");
  doc.Layout = layout;
  BuildPage(doc, picture);
  return doc.WriteToString();
}

// Parses into a new document on each call, so every timed read starts from an empty tree.
void ReadPage(const std::string &text) {
  TPlainXml back;
  back.ReadFromString(text);
  benchmark::DoNotOptimize(back.Root());
}

#ifdef HAVE_EXPAT
// What the expat handlers see; counting keeps them from being optimised
// away without adding work of their own.
struct TExpatCounts {
  size_t Elements = 0;
  size_t TextBytes = 0;
};

// Start and end tags both increment Elements, so the count is twice the number of elements.
void ExpatStart(void *data, const XML_Char *, const XML_Char **) {
  ++static_cast<TExpatCounts *>(data)->Elements;
}
void ExpatEnd(void *data, const XML_Char *) {
  ++static_cast<TExpatCounts *>(data)->Elements;
}
// Expat may split one text run across several calls, so the lengths are summed.
void ExpatText(void *data, const XML_Char *, int len) {
  static_cast<TExpatCounts *>(data)->TextBytes += static_cast<size_t>(len);
}

TExpatCounts ExpatRead(const std::string &text) {
  TExpatCounts counts;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &counts);
  XML_SetElementHandler(parser, ExpatStart, ExpatEnd);
  XML_SetCharacterDataHandler(parser, ExpatText);
  // The whole buffer is passed in one call marked final; any parse error aborts, so a timing never
  // comes from a failed parse.
  if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_OK) {
    std::fprintf(stderr, "expat: %s\n", XML_ErrorString(XML_GetErrorCode(parser)));
    std::abort();
  }
  XML_ParserFree(parser);
  return counts;
}

void BM_ExpatReadPage(benchmark::State &state) {
  // The argument is the layout (xlCompact or xlReadable), as for the other page benchmarks.
  std::string text = PageText(static_cast<int>(state.range(0)), PictureBytes());
  for (auto _ : state)
    benchmark::DoNotOptimize(ExpatRead(text).Elements);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
#endif

// The document is built once outside the loop, so only serialisation is timed.
void BM_XmlWritePage(benchmark::State &state) {
  std::string picture = PictureBytes();
  TPlainXml doc("Page");
  doc.Layout = static_cast<int>(state.range(0));
  BuildPage(doc, picture);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = doc.WriteToString();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // bytes holds the last iteration's length, which is the same on every iteration because the
  // document does not change.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_XmlReadPage(benchmark::State &state) {
  std::string picture = PictureBytes();
  TPlainXml doc("Page");
  doc.Layout = static_cast<int>(state.range(0));
  BuildPage(doc, picture);
  std::string text = doc.WriteToString();
  for (auto _ : state)
    ReadPage(text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Times only the Base64 decode of the Data node, with no XML parsing and the default layout.
void BM_XmlDecodePicture(benchmark::State &state) {
  std::string picture = PictureBytes();
  TPlainXml doc("Page");
  BuildPage(doc, picture);
  TXmlNode *data = doc.Root()->Child(300)->FindChild("Resource")->FindChild("Data");
  // The output is sized to the original picture, so ReadBinary is asked for exactly the bytes that
  // were written.
  std::string out(picture.size(), '\0');
  for (auto _ : state) {
    data->ReadBinary(out.data(), static_cast<int64_t>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture.size()));
}

} // namespace

BENCHMARK(BM_XmlWritePage)->Arg(xlCompact)->Arg(xlReadable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReadPage)->Arg(xlCompact)->Arg(xlReadable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlDecodePicture)->Unit(benchmark::kMillisecond);
#ifdef HAVE_EXPAT
BENCHMARK(BM_ExpatReadPage)->Arg(xlCompact)->Arg(xlReadable)->Unit(benchmark::kMillisecond);
#endif

int main(int argc, char **argv) {
  if (!RunGoogleBenchmarks(argc, argv))
    return 1;

  constexpr int Runs = 21;
  const std::string picture = PictureBytes();
  struct TLayoutCase {
    const char *Name;
    int Layout;
  };
  const TLayoutCase layouts[] = {{"compact", xlCompact}, {"readable", xlReadable}};
  // Starts at 0, so the first layout's ratio always replaces it.
  double writeOverRead = 0;
  for (const auto &c : layouts) {
    TPlainXml doc("Page");
    doc.Layout = c.Layout;
    BuildPage(doc, picture);
    const std::string text = doc.WriteToString();
    // Both timings reuse the same document and text, so the two layouts differ only in their
    // bytes.
    const double read = MedianSeconds([&] { ReadPage(text); }, Runs);
    const double write = MedianSeconds(
        [&] {
          std::string out = doc.WriteToString();
          benchmark::DoNotOptimize(out.data());
        },
        Runs);
    std::printf("median xml page %s (%zu bytes): read %.2f ms, write %.2f ms\n", c.Name,
                text.size(), read * 1e3, write * 1e3);
    // The slower layout for writing decides the one line.
    writeOverRead = std::max(writeOverRead, write / read);
#ifdef HAVE_EXPAT
    const double expat =
        MedianSeconds([&] { benchmark::DoNotOptimize(ExpatRead(text).Elements); }, Runs);
    std::printf("median expat page %s: %.2f ms\n", c.Name, expat * 1e3);
    // A ratio above 1 means reading the page takes longer than expat's scan of the same bytes.
    std::printf("ratio xml_read_page_%s %.3f\n", c.Name, read / expat);
#endif
  }
  // Printed once, after both layouts, so it reports the larger of the two write-to-read ratios.
  std::printf("ratio xml_write_over_read %.3f\n", writeOverRead);
  return 0;
}
