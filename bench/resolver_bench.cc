// Time per request of the page resolver over the compiled page set. Every
// request decompresses its page afresh, so the figures include Brotli
// decoding of the real Lab page, and with it the allocator: when the heap
// hands its top back to the system after each request, every request also
// pays for faulting in about half a megabyte of fresh pages (the decoder's
// ring buffer and the answer). To see the decoding alone, keep the heap:
//
//   GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=335544320
//
//   resolver_bench [--benchmark_repetitions=N ...]

#include <benchmark/benchmark.h>

#include <string>

#include "page_set.h"
#include "resolver.h"

namespace {

void resolve_repeatedly(benchmark::State& state, std::string_view path) {
  const auto set = nemra::builtin_page_set();
  std::size_t served = 0;
  for (auto _ : state) {
    nemra::ResolvedPage page;
    if (!nemra::resolve_request(set, path, page)) {
      state.SkipWithError("resolve_request failed");
      return;
    }
    served = page.body.size();
    benchmark::DoNotOptimize(page.body.data());
  }
  state.counters["page_bytes"] = static_cast<double>(served);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(served));
}

void BM_ResolveIndex(benchmark::State& state) { resolve_repeatedly(state, "/index.html"); }
BENCHMARK(BM_ResolveIndex)->Unit(benchmark::kMicrosecond);

void BM_ResolveHelpWithoutExtension(benchmark::State& state) {
  resolve_repeatedly(state, "/ayuda-ezcad2");
}
BENCHMARK(BM_ResolveHelpWithoutExtension)->Unit(benchmark::kMicrosecond);

// Walks all four look-ups before falling back to the Lab page.
void BM_ResolveUnknownName(benchmark::State& state) {
  resolve_repeatedly(state, "/lab-nemra-ezcad2.html");
}
BENCHMARK(BM_ResolveUnknownName)->Unit(benchmark::kMicrosecond);

// A path of the given length mixing every kind of piece the decoder and the
// key builder have to handle: escapes, ill-formed UTF-8, NUL, both separators.
std::string hostile_path(std::size_t length) {
  static const std::string kPieces = "/%FF%2F\\..%00a%C3%zz%E2%82/%5C";
  std::string path;
  path.reserve(length + kPieces.size());
  while (path.size() < length) path += kPieces;
  path.resize(length);
  return path;
}

void BM_ResolveHostilePath(benchmark::State& state) {
  const std::string path = hostile_path(static_cast<std::size_t>(state.range(0)));
  resolve_repeatedly(state, path);
  state.counters["path_bytes"] = static_cast<double>(path.size());
}
BENCHMARK(BM_ResolveHostilePath)
    ->Arg(1 << 10)
    ->Arg(1 << 16)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMicrosecond);

// The name and key work alone, without decompression, to show what the
// path itself costs.
void BM_RequestNameAndKeyHostilePath(benchmark::State& state) {
  const std::string path = hostile_path(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const std::string key = nemra::name_to_key(nemra::request_name(path));
    benchmark::DoNotOptimize(key.data());
  }
  state.counters["path_bytes"] = static_cast<double>(path.size());
}
BENCHMARK(BM_RequestNameAndKeyHostilePath)
    ->Arg(1 << 10)
    ->Arg(1 << 16)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
