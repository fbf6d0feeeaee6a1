#include "cli/bvx_actions.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <new>
#include <optional>

#include "cli/inputs.h"
#include "cli/progress.h"
#include "container/bvx_reader.h"
#include "container/bvx_writer.h"
#include "container/container_format.h"
#include "container/dos_time.h"
#include "container/errors.h"
#include "container/operation_rules.h"
#include "container/platform/file_info.h"
#include "container/platform/files.h"
#include "container/platform/local_time.h"
#include "container/platform/paths.h"
#include "container/size_at_end_output.h"

namespace brevox::detail::cli {
namespace {

constexpr std::uint64_t kProgressThreshold = 4u << 20;
const char kNotOverwritten[] = "; not overwritten";

FileReport Warning(std::string message) { return {FileReport::Status::kWarning, std::move(message), {}, 0, 0}; }
FileReport Failed(std::string message) { return {FileReport::Status::kError, std::move(message), {}, 0, 0}; }
FileReport Done(std::string message = {}) { return {FileReport::Status::kOk, std::move(message), {}, 0, 0}; }

// Counts what passes through, for the ratio of the whole output.
class CountingSink : public ByteSink {
 public:
  explicit CountingSink(ByteSink& sink) : sink_(sink) {}
  void Write(const void* data, std::size_t count) override {
    sink_.Write(data, count);
    count_ += count;
  }
  std::uint64_t Count() const { return count_; }

 private:
  ByteSink& sink_;
  std::uint64_t count_ = 0;
};

// What --salvage wrote of a damaged file, and where the damage is.
std::string SalvageReport(const std::string& what, const Damage& damage, const OutputTarget* target, bool opened_output,
                          bool check_held) {
  const std::string output = target == nullptr || target->IsStdout() ? "standard output" : target->Path();
  if (!opened_output) return what + ": damage found in block 1: " + damage.reason + "; nothing could be decoded";
  const std::string bytes = std::to_string(damage.first_byte);
  switch (damage.place) {
    case Damage::Place::kAfterBlocks:
      return what + ": damage found after the last block: " + damage.reason + "; " + output + " holds every block" +
             (check_held ? ", and the content check held" : ", but the content check could not be read");
    case Damage::Place::kAnywhere:
      return what + ": " + damage.reason + "; " + output +
             " holds every block, but some bytes differ from the original (the check cannot tell which)";
    case Damage::Place::kBlock: break;
  }
  return what + ": damage found in block " + std::to_string(damage.block) + " (bytes " + bytes + " to " +
         std::to_string(damage.last_byte) + " of the original): " + damage.reason + "; " + output +
         " holds what could be decoded, and bytes from " + bytes + " on may be wrong or missing";
}

// /dev/stdin and process substitutions name a descriptor: the output has
// no folder to go beside them (it would land in /dev, or under a name the
// stored header chose there).
const char kNoFolderOfItsOwn[] = " names an open descriptor, not a file in a folder: give -c or -o";

}  // namespace

namespace {

bool StandardOutputIsFile() {
  const std::optional<FileInfo> out = DescribeDescriptor(kStandardOutput);
  return out && out->kind == FileKind::kRegular;
}

}  // namespace

bool StandardOutputIsInput(const std::string& input) {
  if (!StandardOutputIsFile()) return false;
  return input == "-" ? SameFileDescriptors(kStandardInput, kStandardOutput)
                      : SameFileAsDescriptor(input, kStandardOutput);
}

std::string OutputOption(const std::string& output) {
  if (output.empty() || !SameFileAsDescriptor(output, kStandardOutput)) return output;
  // A file that standard output happens to be open on keeps the rules of
  // a file ("already exists" without -f); a pipe or terminal can only be
  // written into.
  return !StandardOutputIsFile() || NamesDescriptor(output, kStandardOutput) ? "-" : output;
}

std::string RatioText(std::uint64_t compressed, std::uint64_t original) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%",
                original == 0 ? 0.0 : 100.0 * static_cast<double>(compressed) / static_cast<double>(original));
  return text;
}

FileReport FileActions::Run(const std::string& path, bool show_progress, bool list_path) {
  try {
    switch (options_.mode) {
      case Mode::kCompress: return Compress(path, show_progress);
      case Mode::kDecompress:
      case Mode::kTest: return Decompress(path, show_progress);
      case Mode::kList: return List(path, list_path);
    }
  } catch (const TargetTakenError& e) {
    // Appeared while the output was written: kept, like any existing file.
    return Warning(e.Path() + " already exists" + kNotOverwritten);
  } catch (const brevox::Error& e) {
    return Failed(e.what());
  } catch (const std::bad_alloc&) {
    // Many workers inside one large file (-T) want a few MB each.
    return Failed(InputName(path) + ": out of memory");
  }
  return Failed(path + ": nothing to do");
}

std::optional<FileReport> FileActions::RefuseOutput(const std::string& output, const std::string& input,
                                                    std::optional<DosDateTime> newer_than) {
  if (SameFileAsInput(output, input)) {
    return Failed(InputName(input) + ": the output would replace the input itself");
  }
  const std::optional<FileInfo> there = FindFile(output);
  // Not even -f replaces a folder, or a file still to be read.
  if (there && there->IsDirectory()) return Warning(output + " is a directory" + kNotOverwritten);
  if (there && run_inputs_.Holds(output)) return Warning(output + " is an input of this run" + kNotOverwritten);
  if (!options_.force && there) {
    if (there->kind != FileKind::kRegular && there->kind != FileKind::kSymbolicLink) {
      return Warning(output + " exists and is not a regular file" + kNotOverwritten + " (-f replaces it)");
    }
    if (newer_than && there->time >= *newer_than) {
      return Warning(output + " exists and is as new or newer" + kNotOverwritten);
    }
    return Warning(output + " already exists" + kNotOverwritten);
  }
  if (!claims_.Claim(output)) return Warning(output + " is written for another input of this run" + kNotOverwritten);
  return std::nullopt;
}

FileReport FileActions::Compress(const std::string& path, bool show_progress) {
  const bool from_stdin = path == "-";
  if (!from_stdin) {
    const auto info = FindFile(path);
    if (info && info->IsDirectory()) return Warning(path + " is a directory -- ignored");
    if (HasCompressedSuffix(path) && !options_.force) {
      return Warning(path + " already has the .bvx suffix -- unchanged");
    }
    if (options_.output.empty() && !options_.to_stdout && NamesDescriptor(path)) {
      return Failed(path + kNoFolderOfItsOwn);
    }
  }
  const std::string output_path = options_.to_stdout         ? "-"
                                  : !options_.output.empty() ? OutputOption(options_.output)
                                  : from_stdin               ? "-"
                                                             : path + kCompressedSuffix;
  OutputTarget target(output_path, options_.force, !options_.output.empty());
  if (!options_.force && target.IsTerminal()) {
    return Failed("compressed data not written to a terminal; use -f to force it");
  }
  if (target.IsFile()) {
    if (auto refused = RefuseOutput(target.Path(), path, std::nullopt)) return *refused;
  }

  CompressionInput input(path);
  // A stream's size is known only at its end: the writer reads it as it
  // comes, and the size goes into the header afterwards.
  const std::optional<std::uint64_t> known = input.Size();
  const std::string empty = path + " is empty; a .bvx file cannot hold an empty file -- skipped";
  if (const auto refusal = known ? CheckOriginalSize(*known) : std::nullopt) {
    if (*refusal == Refusal::kEmpty) return Warning(empty);
    return Failed(path + ": files of 4 GiB or more do not fit a .bvx file");
  }
  std::string key;
  if (options_.scramble) {
    ScramblingKeyResult scrambling = ScramblingKeyOf(text_, passwords_.Get(true));
    if (scrambling.key.empty()) return Failed(scrambling.why);
    key = std::move(scrambling.key);
  }
  std::string name = BaseName(path);
  if (from_stdin) {
    name = target.IsFile() ? BaseName(target.Path()) : "stdin";
    name = WithoutCompressedSuffix(name);
  }
  const TextPolicy::StoredName stored = text_.NameToStore(name);
  const std::uint64_t size = known.value_or(0);
  const ContainerHeader header{static_cast<std::uint8_t>(options_.scramble ? kScrambledFlag : 0),
                               static_cast<std::uint32_t>(size), input.Time(), stored.bytes};

  const std::uint64_t progress_from = options_.progress == ProgressMode::kOn ? 0 : kProgressThreshold;
  ProgressLine progress(show_progress && (!known || size >= progress_from), path, size);
  ByteSink& opened = target.Open(input.File());
  std::unique_ptr<SizeAtEndOutput> at_end;
  if (!known && target.CanPatch()) {
    at_end = std::make_unique<PatchedOutput>(
        opened,
        [&target](std::uint64_t offset, const void* data, std::size_t count) { target.Patch(offset, data, count); });
  } else if (!known) {
    // Standard output, a FIFO or a device: nothing goes out before the end.
    at_end = std::make_unique<HeldOutput>(opened);
  }
  CountingSink out(at_end ? *at_end : opened);
  WriteSettings settings;
  settings.key = key;
  settings.check = options_.content_check ? ContentCheck::kAppend : ContentCheck::kNone;
  settings.progress = [&](const StreamTotals& t) {
    if (known || t.bytes_in >= progress_from) progress.Update(t.bytes_in);
  };
  settings.threads = file_threads_;
  settings.level = options_.level;
  settings.size_unknown = !known;
  const std::string what = InputName(path);
  settings.what = what;
  const StreamTotals totals = WriteBvx(input.Source(), out, header, settings);
  if (!known) {
    if (totals.bytes_in == 0) return Warning(empty);
    at_end->Complete(static_cast<std::uint32_t>(totals.bytes_in));
  } else if (CheckBytesRead(totals, size, input.Source())) {
    // A size that changed (the stored one would make the file unreadable),
    // or a file written to in place while it was read, makes no output.
    return Failed(path + ": the file changed while it was read");
  }
  if (const FileInfo* file = input.File()) target.SetModified(file->identity.modified);
  target.Commit();

  if (options_.remove_source && target.IsFile() && input.Opened() != nullptr) RemoveSource(path, *input.Opened());
  if (options_.verbosity >= 2) {
    std::string note;
    if (stored.form == TextPolicy::NameForm::kUtf8) {
      note = " (name stored in UTF-8: code page " + text_.CodePage() + " cannot hold it)";
    } else if (stored.form == TextPolicy::NameForm::kAsGiven) {
      note = " (name stored as it is: it is not UTF-8)";
    }
    return Done(path + ": " + RatioText(out.Count(), totals.bytes_in) +
                (target.IsStdout() ? "" : " -> " + target.Path()) + note);
  }
  return Done();
}

FileReport FileActions::Decompress(const std::string& path, bool show_progress) {
  const bool testing = options_.mode == Mode::kTest;
  const bool from_stdin = path == "-";
  if (!from_stdin) {
    if (const auto info = FindFile(path); info && info->IsDirectory())
      return Warning(path + " is a directory -- ignored");
    if (!testing && options_.output.empty() && !options_.to_stdout && NamesDescriptor(path)) {
      return Failed(path + kNoFolderOfItsOwn);
    }
  }
  CompressedInput input(path, options_.force);
  const std::string what = InputName(path);
  const std::string output = OutputOption(options_.output);
  const bool to_stdout = options_.to_stdout || output == "-" || (output.empty() && from_stdin);

  BvxReader reader(input.Source(), what);
  if (options_.salvage) reader.Salvage();
  const OpenedBvx opened = OpenBvx(reader, text_, [this](std::uint8_t flags) {
    return (flags & kScrambledFlag) != 0 ? passwords_.Get(false) : std::string();
  });
  if (opened.refusal == Refusal::kNotCompressed) return Failed(what + ": not a Brevox file");
  if (opened.refusal) return Failed(RefusalText(*opened.refusal, Direction::kDecompress, what));
  const ContainerHeader& header = opened.header;

  std::optional<OutputTarget> target;
  if (!testing) {
    if (!to_stdout && output.empty() && !IsUsableFileName(header.name)) {
      return Failed(what + ": the stored name '" + header.name + "' cannot be a file name here; give -o or -c");
    }
    const std::string output_path = to_stdout ? "-" : !output.empty() ? output : DirectoryPrefix(path) + header.name;
    target.emplace(output_path, options_.force, !output.empty());
    if (target->IsFile()) {
      if (auto refused = RefuseOutput(target->Path(), path, header.original_time)) return *refused;
    }
  }

  ProgressLine progress(
      show_progress && header.original_size >= (options_.progress == ProgressMode::kOn ? 0 : kProgressThreshold), what,
      header.original_size);
  NullSink discard;
  bool opened_output = false;
  const auto refusal = DecodeAllBlocks(
      reader, opened.keys,
      [&]() -> ByteSink& {
        opened_output = true;
        return target ? target->Open(input.File()) : discard;
      },
      [&progress](std::uint64_t done) { progress.Update(done); });
  if (refusal == Refusal::kChecksumMismatch) {
    return Failed(what + ": check value mismatch (wrong password or damaged file)");
  }
  // Written to in place while it was read: what was decoded may mix two
  // versions, and a file without a content check cannot tell.
  if (input.Source().WrittenToSinceOpened()) return Failed(what + ": the file changed while it was read");
  const std::optional<Damage>& damage = reader.FirstDamage();
  if (target && opened_output) {
    target->SetModified(header.original_time);
    target->Commit();
  }
  if (damage) {
    return Failed(SalvageReport(what, *damage, target ? &*target : nullptr, opened_output, reader.HasContentCheck()));
  }

  if (options_.remove_source && target && target->IsFile() && input.Opened() != nullptr) {
    RemoveSource(path, *input.Opened());
  }
  const std::string checked =
      reader.HasContentCheck() ? ": OK" : ": OK (first block only: damage elsewhere cannot be detected)";
  if (testing) return options_.verbosity >= 1 ? Done(what + checked) : Done();
  if (options_.verbosity >= 2) {
    // The second key to try is the password's UTF-8 bytes.
    const std::string note =
        reader.KeyIndex() > 0 ? " (password taken in UTF-8, as earlier versions scrambled with it)" : "";
    return Done(what + (target->IsStdout() ? "" : " -> " + target->Path()) + checked + note);
  }
  return Done();
}

std::string ListingHeading() {
  return "  compressed    original   ratio  stored time          scrambled  checked      name";
}

static std::string ListingLine(std::uint64_t compressed, std::uint64_t original, const std::string& time,
                               const std::string& scrambled, const std::string& checked, const std::string& name) {
  char text[160];
  std::snprintf(text, sizeof text, "%12llu %11llu %7s  %-19s  %-9s  %-11s  ",
                static_cast<unsigned long long>(compressed), static_cast<unsigned long long>(original),
                RatioText(compressed, original).c_str(), time.c_str(), scrambled.c_str(), checked.c_str());
  return text + EscapeControlCharacters(name);
}

std::string ListingTotals(std::uint64_t compressed, std::uint64_t original, std::size_t files) {
  return ListingLine(compressed, original, "", "", "",
                     "(" + std::to_string(files) + (files == 1 ? " file)" : " files)"));
}

FileReport FileActions::List(const std::string& path, bool list_path) {
  if (path == "-") return Failed("cannot list standard input; give the file's name");
  InputFile file(path);
  BvxReader reader(file, path);
  const OpenedBvx opened = OpenBvx(reader, text_, nullptr);
  if (opened.refusal) return Failed(path + ": not a Brevox file");
  const ContainerHeader& header = opened.header;

  const std::time_t t = FromDosDateTime(header.original_time);
  std::tm local{};
  char when[32] = "";
  if (ToLocalTime(t, local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  FileReport report = Done();
  report.compressed_size = file.Info().size;
  report.original_size = header.original_size;
  // Whether damage anywhere can be found: the whole file, or its first block.
  const std::string checked = reader.EndsWithContentCheck() ? "whole file" : "first block";
  report.listing = ListingLine(report.compressed_size, report.original_size, when,
                               (header.flags & kScrambledFlag) != 0 ? "yes" : "no", checked, header.name);
  if (list_path) report.listing += "  (" + EscapeControlCharacters(path) + ")";
  return report;
}

}  // namespace brevox::detail::cli
