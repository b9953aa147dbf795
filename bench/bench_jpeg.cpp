// JPEG decoding of a 12-megapixel picture (4000 x 3000) at full size and at
// half size through the decoder's own reduction, against libjpeg-turbo
// driven directly: the scanline interface decoding the same bytes into
// 32-bit BGRX rows with the same settings (accurate integer DCT, smooth
// upsampling), several rows per call.
#include "BenchSupport.h"
#include "persist/fsJpegFormat.h"
#include "raster/fsGR32.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

const std::string &TwelveMegapixelJpeg() {
  static const std::string bytes = [] {
    TBitmap32 bmp;
    bmp.SetSize(4000, 3000);
    // Smooth shading with fine detail, so the coder has real work to do.
    for (int32_t y = 0; y < 3000; ++y) {
      TColor32 *row = bmp.ScanLine(y);
      for (int32_t x = 0; x < 4000; ++x)
        row[x] = Color32((x / 16 + y / 8) & 255, (x * y / 4000) & 255, ((x ^ y) & 63) + 96);
    }
    TMemoryStream s;
    TfsJpgFormat().SaveToStream(s, bmp);
    return s.Bytes();
  }();
  return bytes;
}

constexpr TfsMaxSize FullSize{0, 0};
constexpr TfsMaxSize HalfSize{2000, 1500};

void DecodeOurs(const std::string &jpg, TfsMaxSize max) {
  TReadOnlyMemoryStream s(jpg);
  TBitmap32 bmp;
  TfsJpgFormat().LoadFromStream(s, bmp, 0, max);
  benchmark::DoNotOptimize(bmp.Bits());
}

// The peer: no error recovery is needed for our own well-formed file.
void DecodePeer(const std::string &jpg, unsigned denom) {
  jpeg_decompress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(jpg.data()),
               static_cast<unsigned long>(jpg.size()));
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = denom;
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = TRUE;
  info.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  const size_t stride = size_t(info.output_width) * 4;
  std::unique_ptr<unsigned char, decltype(&std::free)> pixels(
      static_cast<unsigned char *>(std::calloc(stride * info.output_height, 1)), &std::free);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[16];
    const unsigned n = std::min<unsigned>(16, info.output_height - info.output_scanline);
    for (unsigned i = 0; i < n; ++i)
      rows[i] = pixels.get() + (info.output_scanline + i) * stride;
    jpeg_read_scanlines(&info, rows, n);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  benchmark::DoNotOptimize(pixels.get());
}

void BM_JpegDecodeFull(benchmark::State &state) {
  const std::string &jpg = TwelveMegapixelJpeg();
  for (auto _ : state)
    DecodeOurs(jpg, FullSize);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(jpg.size()));
  state.counters["megapixels"] = 12;
}
void BM_JpegDecodeHalf(benchmark::State &state) {
  const std::string &jpg = TwelveMegapixelJpeg();
  for (auto _ : state)
    DecodeOurs(jpg, HalfSize);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(jpg.size()));
}
void BM_LibjpegTurboDecodeFull(benchmark::State &state) {
  const std::string &jpg = TwelveMegapixelJpeg();
  for (auto _ : state)
    DecodePeer(jpg, 1);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(jpg.size()));
}
void BM_LibjpegTurboDecodeHalf(benchmark::State &state) {
  const std::string &jpg = TwelveMegapixelJpeg();
  for (auto _ : state)
    DecodePeer(jpg, 2);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(jpg.size()));
}

} // namespace

BENCHMARK(BM_JpegDecodeFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecodeHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboDecodeFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboDecodeHalf)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  if (!RunGoogleBenchmarks(argc, argv))
    return 1;
  constexpr int Runs = 9;
  const std::string &jpg = TwelveMegapixelJpeg();
  // Ours and libjpeg-turbo in turns, so that a busy moment falls on both
  // alike.
  const std::vector<double> t =
      InterleavedMedianSeconds({[&] { DecodeOurs(jpg, FullSize); }, [&] { DecodePeer(jpg, 1); },
                                [&] { DecodeOurs(jpg, HalfSize); }, [&] { DecodePeer(jpg, 2); }},
                               Runs);
  const double oursFull = t[0], peerFull = t[1], oursHalf = t[2], peerHalf = t[3];
  std::printf("median jpeg decode full %.1f ms (libjpeg-turbo %.1f ms), half %.1f ms (%.1f ms)\n",
              oursFull * 1e3, peerFull * 1e3, oursHalf * 1e3, peerHalf * 1e3);
  std::printf("ratio jpeg_decode_full %.3f\n", oursFull / peerFull);
  std::printf("ratio jpeg_decode_half %.3f\n", oursHalf / peerHalf);
  return 0;
}
