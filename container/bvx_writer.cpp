#include "container/bvx_writer.h"

#include <memory>

#include "engine/block_encoder.h"
#include "container/scrambler.h"

namespace brevox {

StreamTotals CompressStream(ByteSource& source, ByteSink& sink, const ContainerHeader& header,
                            std::string_view key, const BlockProgress& progress) {
  const auto head = EncodeHeader(header);
  sink.Write(head.data(), head.size());
  const bool scramble = (header.flags & kScrambledFlag) != 0;

  auto encoder = std::make_unique<BlockEncoder>();
  encoder->Reset();
  HistoryWindow& window = encoder->Window();
  StreamTotals totals;
  for (bool first = true;; first = false) {
    const int n = static_cast<int>(source.Read(window.CurrentBlock(), kBlockSize));
    if (n == 0) break;
    totals.bytes_in += static_cast<std::uint64_t>(n);
    if (totals.bytes_in > header.original_size) break;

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
  return totals;
}

}  // namespace brevox
