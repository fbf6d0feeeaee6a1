// Parses and rebuilds .bvx files in tests, so cases can inspect records or
// damage one field at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "container/container_format.h"
#include "tests/support/test_data.h"

namespace brevox::detail::test {

struct BvxRecord {
  std::uint32_t raw_length;
  std::uint32_t packed_length;
  Bytes packed;
};

struct BvxFile {
  std::uint8_t flags = 0;
  std::uint32_t size = 0;
  std::uint32_t time = 0;
  std::string name;
  std::uint32_t checksum = 0;
  std::vector<BvxRecord> records;

  // Parses a well-formed file; aborts the test helper's caller on garbage.
  static BvxFile Parse(const Bytes& bytes) {
    BvxFile f;
    f.flags = bytes.at(2);
    f.size = GetLittleEndian32(&bytes.at(3));
    f.time = GetLittleEndian32(&bytes.at(7));
    const std::size_t n = bytes.at(11);
    f.name.assign(bytes.begin() + 12, bytes.begin() + 12 + static_cast<std::ptrdiff_t>(n));
    std::size_t at = 12 + n;
    f.checksum = GetLittleEndian32(&bytes.at(at));
    at += 4;
    while (at < bytes.size()) {
      BvxRecord r;
      r.raw_length = GetLittleEndian16(&bytes.at(at));
      r.packed_length = GetLittleEndian16(&bytes.at(at + 2));
      r.packed.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + r.packed_length));
      at += 4 + r.packed_length;
      f.records.push_back(std::move(r));
    }
    return f;
  }

  // Scrambles (or unscrambles) every record with `key` the way the format
  // defines it, written out here independently of the program: the first
  // (P mod 256) packed bytes of a record, byte i meeting key byte
  // (i + 1) mod K, K the key length mod 256. Toggles flags bit 0.
  // A key whose length is a multiple of 256 has nothing to scramble with.
  void ScrambleWith(const std::string& key) {
    const std::size_t k = key.size() % 256;
    if (k == 0) throw std::invalid_argument("a scrambling key's length must not be a multiple of 256");
    for (BvxRecord& r : records) {
      for (std::size_t i = 0; i < std::min<std::size_t>(r.packed_length % 256, r.packed.size()); ++i) {
        r.packed[i] ^= static_cast<std::uint8_t>(key[(i + 1) % k]);
      }
    }
    flags ^= 1;
  }

  // Writes the fields back as they stand (lengths taken from the fields,
  // not from the data, so they can disagree on purpose).
  Bytes Serialize() const {
    Bytes out = EncodeHeaderBytes();
    std::uint8_t word[4];
    PutLittleEndian32(word, checksum);
    out.insert(out.end(), word, word + 4);
    for (const BvxRecord& r : records) {
      PutLittleEndian16(word, r.raw_length);
      PutLittleEndian16(word + 2, r.packed_length);
      out.insert(out.end(), word, word + 4);
      out.insert(out.end(), r.packed.begin(), r.packed.end());
    }
    return out;
  }

 private:
  Bytes EncodeHeaderBytes() const { return EncodeHeader({flags, size, time, name}); }
};

}  // namespace brevox::detail::test
