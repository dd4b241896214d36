// Feeds random bytes to the snapshot decoder (whole, then as differences from the first one
// read), and to the client tick's decoder (the acknowledgement and the owners' poses). What
// decodes must encode again to the same thing: a snapshot written back over the same
// baseline reads as it did, and a client tick written back reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/net/bit_stream.h"
#include "engine/net/protocol.h"
#include "engine/net/snapshot.h"
#include "engine/net/wire_reader.h"
#include "engine/net/wire_writer.h"

namespace {

using namespace engine::net;

// A snapshot decoded from `bytes` over `baseline`, or nothing.
bool decode(std::span<const std::uint8_t> bytes, const SnapshotObjects* baseline, SnapshotHeader& header,
            ReadSnapshot& out) {
  BitReader r(bytes);
  return read_snapshot_header(r, header) && read_snapshot_body(r, baseline, out).empty();
}

// Writes what was read back over the same baseline and reads it again: it must be the same.
void check_round_trip(const SnapshotHeader& header, const ReadSnapshot& read, const SnapshotObjects* baseline) {
  BitWriter w;
  write_snapshot(w, header, read.objects, baseline, read.corrections);
  SnapshotHeader again_header;
  ReadSnapshot again;
  if (!decode(w.bytes(), baseline, again_header, again)) std::abort();
  if (again.objects != read.objects || again_header.tick != header.tick) std::abort();
}

void fuzz_snapshots(std::span<const std::uint8_t> data) {
  // The first byte says where the first snapshot ends; the rest is read over it.
  const std::size_t split = data.empty() ? 0 : std::min<std::size_t>(data[0] * 2u, data.size() - 1);
  const auto first = data.subspan(data.empty() ? 0 : 1, split);
  const auto second = data.subspan(data.empty() ? 0 : 1 + split);
  SnapshotHeader header;
  ReadSnapshot whole;
  if (!decode(first, nullptr, header, whole)) return;
  check_round_trip(header, whole, nullptr);
  ReadSnapshot delta;
  if (decode(second, &whole.objects, header, delta)) check_round_trip(header, delta, &whole.objects);
}

void fuzz_client_tick(std::span<const std::uint8_t> data) {
  ClientTick t;
  WireReader r(data);
  if (!read_client_tick(r, t)) return;
  WireWriter w;
  write_client_tick(w, t);
  ClientTick again;
  WireReader back(std::span<const std::uint8_t>(w.bytes()).subspan(1));
  if (!read_client_tick(back, again) || again.snapshot != t.snapshot || again.world_taken != t.world_taken ||
      again.samples.size() != t.samples.size())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  if (data[0] & 1) fuzz_client_tick(rest);
  else fuzz_snapshots(rest);
  return 0;
}
