#include "container/bvx_writer.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "container/content_hash.h"
#include "container/scrambler.h"
#include "engine/block_encoder.h"

namespace brevox {

StreamTotals CompressStream(ByteSource& source, ByteSink& sink, const ContainerHeader& header,
                            std::string_view key, ContentCheck check, const BlockProgress& progress) {
  const auto head = EncodeHeader(header);
  sink.Write(head.data(), head.size());
  const bool scramble = (header.flags & kScrambledFlag) != 0;

  auto encoder = std::make_unique<BlockEncoder>();
  encoder->Reset();
  HistoryWindow& window = encoder->Window();
  StreamTotals totals;
  std::optional<ContentHash> hash;
  if (check == ContentCheck::kAppend) hash.emplace();
  for (bool first = true;; first = false) {
    const int n = static_cast<int>(source.Read(window.CurrentBlock(), kBlockSize));
    if (n == 0) break;
    totals.bytes_in += static_cast<std::uint64_t>(n);
    if (totals.bytes_in > header.original_size) break;
    if (hash) hash->Update(window.CurrentBlock(), static_cast<std::size_t>(n));

    std::uint8_t record[kBlockRecordHeaderSize];
    if (first) {
      PutLittleEndian32(record, BlockChecksum(window, n));
      sink.Write(record, 4);
    }
    const std::uint32_t packed = encoder->EncodeBlock(n, first);
    PutLittleEndian16(record, static_cast<std::uint32_t>(n));
    PutLittleEndian16(record + 2, packed);
    sink.Write(record, kBlockRecordHeaderSize);
    if (scramble) ScrambleBlock(encoder->Buffer(), packed, key);
    sink.Write(encoder->PackedBytes(), packed);
    window.ShiftBlock(n);
    totals.bytes_out += packed;
    if (progress) progress(totals);
  }
  if (hash && totals.bytes_in == header.original_size) {
    std::uint8_t record[kBlockRecordHeaderSize + 1 + kContentCheckLength]{};
    PutLittleEndian16(record + 2, kContentCheckLength);
    std::uint8_t* packed = record + kBlockRecordHeaderSize;  // from index 1, as the scrambler expects
    std::copy(kContentCheckTag, kContentCheckTag + 4, packed + 1);
    PutLittleEndian64(packed + 5, hash->Digest());
    if (scramble) ScrambleBlock(packed, kContentCheckLength, key);
    sink.Write(record, kBlockRecordHeaderSize);
    sink.Write(packed + 1, kContentCheckLength);
  }
  return totals;
}

}  // namespace brevox
