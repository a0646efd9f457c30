// Frame-sized WEP work: encrypting a 1500-byte frame (key stream plus ICV)
// must keep up with OpenSSL's RC4 plus zlib's crc32 over the same bytes.
// Run with repetitions, interleaved, and compare medians (the command is in
// the README).

// OpenSSL's low-level RC4 is deprecated but is the anchor we measure against.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/rc4.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "drivers/core/wep/crc32.h"
#include "drivers/core/wep/iv_sequence.h"
#include "drivers/core/wep/md5.h"
#include "drivers/core/wep/rc4.h"
#include "drivers/core/wep/rc4_schedule_cache.h"
#include "drivers/core/wep/wep_cipher.h"
#include "drivers/core/wep/wep_key_slots.h"

namespace {

constexpr std::size_t frame_bytes = 1500;

std::vector<std::uint8_t> random_bytes(std::size_t n) {
  std::mt19937 gen(42);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

const std::array<std::uint8_t, 13> key13 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
const std::array<std::uint8_t, 3> iv = {0x12, 0x34, 0x56};

void count_frames(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame_bytes));
}

// Our encryption with the IV's schedule already cached (the common case with
// a repeat factor above 1).
void BM_WepEncryptFrame(benchmark::State& state) {
  const auto plain = random_bytes(frame_bytes);
  std::vector<std::uint8_t> out(frame_bytes + core::wep_overhead_bytes);
  core::Rc4ScheduleCache cache;
  for (auto _ : state) {
    core::wep_encrypt(cache, iv, 0, key13, plain, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  count_frames(state);
}
BENCHMARK(BM_WepEncryptFrame);

// The same with the CRC tables beside the key stream, as on a processor
// without carry-less multiply.
void BM_WepEncryptFrameTableCrc(benchmark::State& state) {
  const auto plain = random_bytes(frame_bytes);
  std::vector<std::uint8_t> out(frame_bytes + core::wep_overhead_bytes);
  core::Rc4ScheduleCache cache;
  for (auto _ : state) {
    core::wep_encrypt(cache, iv, 0, key13, plain, out, core::WepCrc::table);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  count_frames(state);
}
BENCHMARK(BM_WepEncryptFrameTableCrc);

// The anchor: OpenSSL RC4 over plaintext and ICV, zlib crc32 over the plaintext.
void BM_OpensslRc4PlusZlibCrc32Frame(benchmark::State& state) {
  const auto plain = random_bytes(frame_bytes);
  std::vector<std::uint8_t> out(frame_bytes + core::wep_overhead_bytes);
  std::array<std::uint8_t, 16> seed{};
  std::copy(iv.begin(), iv.end(), seed.begin());
  std::copy(key13.begin(), key13.end(), seed.begin() + 3);
  RC4_KEY scheduled;
  RC4_set_key(&scheduled, static_cast<int>(seed.size()), seed.data());
  for (auto _ : state) {
    RC4_KEY rc4 = scheduled;  // our cache hands out a copied schedule too
    const uLong icv = crc32(0, plain.data(), static_cast<uInt>(plain.size()));
    std::array<std::uint8_t, 4> icv_bytes;
    for (int k = 0; k < 4; ++k) icv_bytes[k] = static_cast<std::uint8_t>(icv >> (8 * k));
    RC4(&rc4, plain.size(), plain.data(), out.data() + 4);
    RC4(&rc4, 4, icv_bytes.data(), out.data() + 4 + plain.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  count_frames(state);
}
BENCHMARK(BM_OpensslRc4PlusZlibCrc32Frame);

// Transmit as it runs with WEPFactor 0: a new IV, hence a new schedule, every
// second frame.
void BM_WepEncryptFrameWepFactor0(benchmark::State& state) {
  const auto plain = random_bytes(frame_bytes);
  std::vector<std::uint8_t> out(frame_bytes + core::wep_overhead_bytes);
  core::Rc4ScheduleCache cache;
  core::IvSequence ivs(0x10000, core::iv_repeat_factor(0));
  for (auto _ : state) {
    core::wep_encrypt(cache, ivs.next_frame(), 0, key13, plain, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  count_frames(state);
}
BENCHMARK(BM_WepEncryptFrameWepFactor0);

void BM_WepDecryptFrame(benchmark::State& state) {
  core::Rc4ScheduleCache cache;
  core::WepKeySlots slots;
  slots.install(0, key13);
  std::vector<std::uint8_t> body(frame_bytes + core::wep_overhead_bytes);
  core::wep_encrypt(cache, iv, 0, key13, random_bytes(frame_bytes), body);
  // Decryption works in place, so each round starts from a fresh copy of
  // the frame (about 2% of the time measured).
  std::vector<std::uint8_t> work(body.size());
  for (auto _ : state) {
    std::copy(body.begin(), body.end(), work.begin());
    const auto r = core::wep_decrypt(cache, slots, 13, work);
    benchmark::DoNotOptimize(r);
  }
  count_frames(state);
}
BENCHMARK(BM_WepDecryptFrame);

void BM_Rc4KeyStream(benchmark::State& state) {
  const auto data = random_bytes(frame_bytes);
  std::vector<std::uint8_t> out(frame_bytes);
  const core::Rc4State scheduled = core::rc4_schedule(iv, key13);
  for (auto _ : state) {
    core::Rc4State st = scheduled;
    core::rc4_apply(st, data, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  count_frames(state);
}
BENCHMARK(BM_Rc4KeyStream);

void BM_OpensslRc4KeyStream(benchmark::State& state) {
  const auto data = random_bytes(frame_bytes);
  std::vector<std::uint8_t> out(frame_bytes);
  std::array<std::uint8_t, 16> seed{};
  std::copy(iv.begin(), iv.end(), seed.begin());
  std::copy(key13.begin(), key13.end(), seed.begin() + 3);
  RC4_KEY scheduled;
  RC4_set_key(&scheduled, static_cast<int>(seed.size()), seed.data());
  for (auto _ : state) {
    RC4_KEY rc4 = scheduled;
    RC4(&rc4, data.size(), data.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  count_frames(state);
}
BENCHMARK(BM_OpensslRc4KeyStream);

void BM_Rc4Schedule(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(core::rc4_schedule(iv, key13));
}
BENCHMARK(BM_Rc4Schedule);

void BM_Rc4ScheduleCacheHit(benchmark::State& state) {
  core::Rc4ScheduleCache cache;
  for (auto _ : state) benchmark::DoNotOptimize(cache.lookup(iv, key13));
}
BENCHMARK(BM_Rc4ScheduleCacheHit);

// CRC-32 as crc32() picks its path, then each path on its own.
void BM_Crc32(benchmark::State& state) {
  const auto data = random_bytes(frame_bytes);
  for (auto _ : state) benchmark::DoNotOptimize(core::crc32(data));
  count_frames(state);
}
BENCHMARK(BM_Crc32);

void BM_Crc32Table(benchmark::State& state) {
  const auto data = random_bytes(frame_bytes);
  for (auto _ : state) benchmark::DoNotOptimize(core::crc32_register_table(0xFFFFFFFF, data));
  count_frames(state);
}
BENCHMARK(BM_Crc32Table);

void BM_Crc32Fold(benchmark::State& state) {
  if (!core::crc32_fold_available()) {
    state.SkipWithError("no carry-less multiply on this processor");
    return;
  }
  const auto data = random_bytes(frame_bytes);
  for (auto _ : state) benchmark::DoNotOptimize(core::crc32_register_fold(0xFFFFFFFF, data));
  count_frames(state);
}
BENCHMARK(BM_Crc32Fold);

void BM_ZlibCrc32(benchmark::State& state) {
  const auto data = random_bytes(frame_bytes);
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
  count_frames(state);
}
BENCHMARK(BM_ZlibCrc32);

void BM_Md5(benchmark::State& state) {
  const auto data = random_bytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(core::md5(data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Md5)->Arg(64)->Arg(frame_bytes);

void BM_OpensslMd5(benchmark::State& state) {
  const auto data = random_bytes(static_cast<std::size_t>(state.range(0)));
  std::array<std::uint8_t, 16> d;
  unsigned int n = 0;
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), d.data(), &n, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_OpensslMd5)->Arg(64)->Arg(frame_bytes);

}  // namespace
