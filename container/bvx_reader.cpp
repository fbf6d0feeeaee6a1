#include "container/bvx_reader.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "container/errors.h"
#include "container/scrambler.h"

namespace brevox::detail {
namespace {

bool IsMagic(const std::uint8_t* bytes) { return bytes[0] == kMagic[0] && bytes[1] == kMagic[1]; }

}  // namespace

BvxReader::BvxReader(ByteSource& source, std::string display_path)
    : source_(source), display_path_(std::move(display_path)) {}

BvxReader::~BvxReader() = default;

std::size_t BvxReader::Take(void* out, std::size_t count) {
  auto* bytes = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (pending_count_ > 0 && done < count) {
    bytes[done++] = pending_[pending_at_++];
    --pending_count_;
  }
  if (done == count) return done;
  const std::size_t got = source_.Read(bytes + done, count - done);
  position_ += got;
  return done + got;
}

std::uint64_t BvxReader::Pass(std::uint64_t count) {
  const std::uint64_t passed = source_.Skip(count);
  position_ += passed;
  return passed;
}

void BvxReader::NextFileFollows(const std::uint8_t* rest, std::size_t rest_count, std::size_t count) {
  std::copy(rest, rest + rest_count, pending_);
  pending_count_ = rest_count;
  pending_at_ = 0;
  ahead_ = count;
  next_file_ = true;
}

bool BvxReader::StartNextFile() {
  if (!next_file_) return false;
  file_start_ = position_ - ahead_;
  ahead_ = 0;
  next_file_ = false;
  magic_read_ = true;
  ++file_number_;
  header_ = ContainerHeader{};
  stored_checksum_ = 0;
  hash_.Reset();
  first_block_ = true;
  key_index_ = 0;
  candidates_.clear();
  key_used_ = 0;
  whole_key_checked_ = true;
  ended_ = false;
  has_content_check_ = false;
  blocks_ = 0;
  last_length_ = 0;
  bytes_out_ = 0;
  return true;
}

void BvxReader::ReadExact(void* out, std::size_t count, const char* what) {
  if (Take(out, count) != count) Damaged(std::string(what) + " is cut short");
}

std::uint32_t BvxReader::Read32(const char* what) {
  std::uint8_t bytes[4];
  ReadExact(bytes, 4, what);
  return GetLittleEndian32(bytes);
}

void BvxReader::Damaged(const std::string& reason, brevox_status status) const {
  const std::string which = file_number_ > 1 ? ", file " + std::to_string(file_number_) : "";
  throw DamagedFileError("Damaged compressed file " + display_path_ + which + ": " + reason, status);
}

bool BvxReader::BlockDamage(const std::string& reason, bool hard, std::uint64_t first_byte, std::uint64_t last_byte,
                            Damage::Place place) {
  // A failed content check: every record was sound, the hash is not.
  if (!salvage_) Damaged(reason, place == Damage::Place::kAnywhere ? BREVOX_E_CHECK_FAILED : BREVOX_E_DAMAGED);
  if (!damage_) {
    const std::uint64_t end = header_.original_size == 0 ? 0 : header_.original_size - 1;
    // The block being read when it was found (one past the last block for
    // damage at the end).
    damage_ = Damage{place, blocks_ + 1, std::min(first_byte, end), std::min(last_byte, end), reason, hard};
  }
  if (hard) ended_ = true;
  return !hard;
}

bool BvxReader::ReadMagic() {
  if (magic_read_) {
    magic_read_ = false;
    return true;
  }
  std::uint8_t magic[2];
  return Take(magic, 2) == 2 && IsMagic(magic);
}

std::uint8_t BvxReader::ReadFlags() {
  std::uint8_t flags;
  ReadExact(&flags, 1, "header");
  return flags;
}

ContainerHeader BvxReader::ReadHeaderFields(std::uint8_t flags) {
  header_.flags = flags;
  header_.original_size = Read32("header");
  header_.original_time = Read32("header");
  std::uint8_t name_length;
  ReadExact(&name_length, 1, "header");
  header_.name.assign(name_length, '\0');
  ReadExact(header_.name.data(), header_.name.size(), "stored name");
  if (IsUnsafeStoredName(header_.name)) Damaged("the stored name is not a plain file name");
  if (header_.original_size == 0) Damaged("the stored size is 0");
  return header_;
}

void BvxReader::ReadCheckValue() {
  stored_checksum_ = Read32("check value");
  // One decoder for all the files joined in the input.
  if (!decoder_) decoder_ = std::make_unique<BlockDecoder>();
  decoder_->Reset();
}

BvxReader::Next BvxReader::ReadBlock(std::span<const std::string> keys) {
  if (ended_) return Next::kEnd;
  const bool scrambled = (header_.flags & kScrambledFlag) != 0;
  if (scrambled && keys.empty()) throw std::invalid_argument("no key for a scrambled file");
  const std::uint64_t start = bytes_out_;
  // Hard damage in this block: nothing of it is kept.
  auto hard = [&](const std::string& reason) {
    BlockDamage(reason, true, start, start + kBlockSize - 1);
    return Next::kEnd;
  };
  std::uint8_t record[kBlockRecordHeaderSize] = {};
  const std::size_t got = Take(record, kBlockRecordHeaderSize);
  const bool next_file = joined_ && !first_block_ && got >= 2 && IsMagic(record);
  if (next_file) NextFileFollows(record + 2, got - 2, got);
  if ((got == 0 || next_file) && !first_block_) {
    ended_ = true;
    if (bytes_out_ != header_.original_size) {
      BlockDamage("the blocks hold less than the stored size", false, bytes_out_, header_.original_size - 1);
    }
    return Next::kEnd;
  }
  if (got != kBlockRecordHeaderSize) return hard("a block record is cut short");
  const int n = static_cast<int>(GetLittleEndian16(record));
  const std::uint32_t packed = GetLittleEndian16(record + 2);
  if (n == 0 && !first_block_) return ReadContentCheck(packed, keys);
  if (n < 1 || n > kBlockSize) return hard("a block length is out of range");
  if (packed < 1 || packed > kMaxPackedLength) return hard("a packed block length is out of range");
  if (!first_block_ && last_length_ != kBlockSize) return hard("a block before the last one is short");
  if (start + static_cast<std::uint64_t>(n) > header_.original_size) {
    return hard("the blocks hold more than the stored size");
  }
  if (Take(decoder_->PackedBytes(), packed) != packed) return hard("a block is cut short");

  bool matches = true;
  DecodeStatus status;
  if (first_block_) {
    status = DecodeFirstBlock(n, packed, keys, matches);
  } else {
    decoder_->Window().ShiftBlock(last_length_);
    status = DecodeLaterBlock(n, packed, keys);
  }
  last_length_ = n;
  const std::uint64_t last = start + static_cast<std::uint64_t>(n) - 1;
  if (first_block_) {
    first_block_ = false;
    // A wrong password usually garbles the first block beyond decoding;
    // either way it is the check value that tells the user.
    if (!salvage_ && (status != DecodeStatus::kOk || !matches)) return Next::kChecksumMismatch;
    if (!matches && !IsSoftDamage(status) && status != DecodeStatus::kOk) {
      return hard(DecodeStatusText(status));
    }
    if (!matches) {
      BlockDamage("the first block does not match its check value (a wrong password, or damage)", false, start, last);
    }
  }
  if (status != DecodeStatus::kOk &&
      !BlockDamage(DecodeStatusText(status) + WrongPasswordHint(), !IsSoftDamage(status), start, last)) {
    return Next::kEnd;
  }
  ++blocks_;
  bytes_out_ += static_cast<std::uint64_t>(n);
  hash_.Update(decoder_->Window().CurrentBlock(), static_cast<std::size_t>(n));
  return Next::kBlock;
}

DecodeStatus BvxReader::DecodeFirstBlock(int n, std::uint32_t packed, std::span<const std::string> keys,
                                         bool& matches) {
  const bool scrambled = (header_.flags & kScrambledFlag) != 0;
  const std::size_t tries = scrambled ? keys.size() : 1;
  std::vector<std::uint8_t> as_read;
  if (tries > 1) as_read.assign(decoder_->PackedBytes(), decoder_->PackedBytes() + packed);
  bool fresh = true;  // the decoder as ReadCheckValue left it, the packed bytes as read
  auto attempt = [&](std::size_t i) {
    if (!fresh) {
      decoder_->Reset();
      std::copy(as_read.begin(), as_read.end(), decoder_->PackedBytes());
    }
    fresh = false;
    if (scrambled) ScrambleBlock(decoder_->Buffer(), packed, keys[i]);
    const DecodeStatus status = decoder_->DecodeBlock(n, packed, true);
    matches = BlockChecksum(decoder_->Window(), n) == stored_checksum_;
    return status;
  };
  DecodeStatus status = DecodeStatus::kOk;
  for (std::size_t i = 0; i < tries; ++i) {
    status = attempt(i);
    if (status == DecodeStatus::kOk && matches) {
      key_index_ = i;
      if (scrambled) {
        key_used_ = packed % 256;
        whole_key_checked_ = key_used_ >= keys[i].size() % 256;
        for (std::size_t j = i + 1; j < keys.size(); ++j) candidates_.push_back(j);
        KeepAgreeingCandidates(keys);
      }
      return status;
    }
  }
  // None passes: salvaging goes on as with the first key.
  if (tries > 1 && salvage_) status = attempt(0);
  return status;
}

namespace {

// Whether two keys unscramble the first `count` bytes of a record alike.
bool KeysAgree(std::string_view a, std::string_view b, std::uint32_t count) {
  const std::size_t a_length = a.size() % 256;
  const std::size_t b_length = b.size() % 256;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (a[(i + 1) % a_length] != b[(i + 1) % b_length]) return false;
  }
  return true;
}

}  // namespace

std::string BvxReader::WrongPasswordHint() const {
  // Only part of the key was checked against the first block: a wrong
  // password that agrees there shows only later.
  const bool scrambled = (header_.flags & kScrambledFlag) != 0;
  return scrambled && !whole_key_checked_ ? " (or a wrong password: the first block checks only part of it)" : "";
}

void BvxReader::KeepAgreeingCandidates(std::span<const std::string> keys) {
  std::erase_if(candidates_,
                [&](std::size_t j) { return j == key_index_ || !KeysAgree(keys[key_index_], keys[j], key_used_); });
}

DecodeStatus BvxReader::DecodeLaterBlock(int n, std::uint32_t packed, std::span<const std::string> keys) {
  if ((header_.flags & kScrambledFlag) == 0) return decoder_->DecodeBlock(n, packed, false);
  // Candidates this block tells apart from the key in use get their turn
  // if it fails: each from the decoder as it stands now.
  const std::uint32_t used = packed % 256;
  std::vector<std::size_t> told_apart;
  for (const std::size_t j : candidates_) {
    if (!KeysAgree(keys[key_index_], keys[j], used)) told_apart.push_back(j);
  }
  key_used_ = std::max(key_used_, used);
  std::unique_ptr<BlockDecoder> before;
  if (!told_apart.empty()) before = std::make_unique<BlockDecoder>(*decoder_);
  ScrambleBlock(decoder_->Buffer(), packed, keys[key_index_]);
  DecodeStatus status = decoder_->DecodeBlock(n, packed, false);
  for (const std::size_t j : told_apart) {
    if (status == DecodeStatus::kOk) break;
    auto attempt = std::make_unique<BlockDecoder>(*before);
    ScrambleBlock(attempt->Buffer(), packed, keys[j]);
    if (attempt->DecodeBlock(n, packed, false) == DecodeStatus::kOk) {
      decoder_ = std::move(attempt);
      key_index_ = j;
      status = DecodeStatus::kOk;
    }
  }
  KeepAgreeingCandidates(keys);
  return status;
}

// The record after the last block that holds the hash of the whole
// original. It is valid only there and only in exactly its layout.
BvxReader::Next BvxReader::ReadContentCheck(std::uint32_t packed, std::span<const std::string> keys) {
  const std::uint64_t end = header_.original_size - 1;
  const bool all_blocks = bytes_out_ == header_.original_size;
  const Damage::Place after = all_blocks ? Damage::Place::kAfterBlocks : Damage::Place::kBlock;
  auto hard = [&](const std::string& reason) {
    BlockDamage(reason, true, bytes_out_, end, after);
    return Next::kEnd;
  };
  if (packed != kContentCheckLength) return hard("a record of raw length 0 is not a content check");
  std::uint8_t as_read[kContentCheckLength + 1] = {};  // from index 1, as the scrambler expects
  if (Take(as_read + 1, kContentCheckLength) != kContentCheckLength) {
    return hard("the content check is cut short");
  }
  // The record in the key in use, or else in a candidate key that makes
  // it hold (see ReadBlock).
  std::uint8_t bytes[kContentCheckLength + 1];
  auto holds = [&](std::size_t key) {
    std::copy(std::begin(as_read), std::end(as_read), std::begin(bytes));
    if ((header_.flags & kScrambledFlag) != 0) ScrambleBlock(bytes, kContentCheckLength, keys[key]);
    return std::equal(kContentCheckTag, kContentCheckTag + 4, bytes + 1) &&
           (!all_blocks || GetLittleEndian64(bytes + 5) == hash_.Digest());
  };
  if (!holds(key_index_)) {
    const auto held = std::find_if(candidates_.begin(), candidates_.end(), holds);
    if (held != candidates_.end()) {
      key_index_ = *held;
    } else {
      holds(key_index_);  // damage, in the key in use
    }
  }
  if (!std::equal(kContentCheckTag, kContentCheckTag + 4, bytes + 1)) {
    return hard("a record of raw length 0 is not a content check" + WrongPasswordHint());
  }
  has_content_check_ = true;
  // With every block read, the hash says whether they are the original;
  // otherwise what follows the record, or the end, says what went wrong.
  if (all_blocks && GetLittleEndian64(bytes + 5) != hash_.Digest()) {
    BlockDamage("the content check failed" + WrongPasswordHint(), false, 0, end, Damage::Place::kAnywhere);
  }
  std::uint8_t more[2];
  const std::size_t got = Take(more, 1);
  if (got != 0 && joined_ && all_blocks && more[0] == kMagic[0] && Take(more + 1, 1) == 1 && IsMagic(more)) {
    NextFileFollows(nullptr, 0, 2);
  } else if (got != 0) {
    return hard("data follows the content check");
  }
  ended_ = true;
  if (!all_blocks) BlockDamage("the blocks hold less than the stored size", false, bytes_out_, end);
  return Next::kEnd;
}

bool BvxReader::EndsWithContentCheck() {
  Read32("check value");
  bool check = false;
  for (;;) {
    std::uint8_t record[kBlockRecordHeaderSize] = {};
    const std::size_t got = Take(record, sizeof record);
    if (got == 0) break;
    if (joined_ && got >= 2 && IsMagic(record)) {
      NextFileFollows(record + 2, got - 2, got);
      break;
    }
    if (got != sizeof record) Damaged("a block record is cut short");
    const std::uint32_t n = GetLittleEndian16(record);
    const std::uint32_t packed = GetLittleEndian16(record + 2);
    check = false;
    if (n == 0 && packed == kContentCheckLength) {
      std::uint8_t tag[kContentCheckLength];
      ReadExact(tag, sizeof tag, "the content check");
      check = (header_.flags & kScrambledFlag) != 0 || std::equal(kContentCheckTag, kContentCheckTag + 4, tag);
    } else if (Pass(packed) != packed) {
      Damaged("a block is cut short");
    }
  }
  return check;
}

std::span<const std::uint8_t> BvxReader::BlockBytes() const {
  return {decoder_->Window().CurrentBlock(), static_cast<std::size_t>(last_length_)};
}

}  // namespace brevox::detail
