#include "cli/bvx_actions.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <new>
#include <optional>

#include "cli/inputs.h"
#include "cli/progress.h"
#include "container/bvx_names.h"
#include "container/bvx_reader.h"
#include "container/bvx_writer.h"
#include "container/container_format.h"
#include "container/dos_time.h"
#include "container/errors.h"
#include "container/leftover_files.h"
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

// The .bvx file's own name without its suffix (in any case); empty when it
// has none to take off.
std::string OwnName(const std::string& path) {
  const std::string name = BaseName(path);
  const std::string own = WithoutCompressedSuffix(name);
  return own == name ? std::string() : own;
}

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

FileReport FileActions::Run(const std::string& path, bool show_progress, bool list_path, Worker& worker) {
  std::vector<std::string> notes;
  FileReport report = [&] {
    try {
      switch (options_.mode) {
        case Mode::kCompress: return Compress(path, show_progress, notes, worker);
        case Mode::kDecompress:
        case Mode::kTest: return Decompress(path, show_progress, notes, worker);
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
  }();
  report.notes = std::move(notes);
  return report;
}

void FileActions::RemoveLeftoversBeside(const std::string& output, std::vector<std::string>& notes) {
  const std::vector<std::string> removed = RemoveLeftoversOnce(output, LeftoverClock());
  if (removed.empty()) return;
  const std::string folder = DirectoryPrefix(output).empty() ? "." : DirectoryPrefix(output);
  std::string names;
  for (const std::string& name : removed) names += (names.empty() ? "" : ", ") + name;
  notes.push_back("removed " + std::to_string(removed.size()) +
                  (removed.size() == 1 ? " temporary file" : " temporary files") + " that killed runs left in " +
                  folder + " over a day ago, open in no process: " + names);
}

std::optional<FileReport> FileActions::RefuseOutput(const OutputTarget& target, const std::string& input,
                                                    std::optional<DosDateTime> newer_than) {
  const std::string& output = target.Path();
  const std::optional<FileInfo>& there = target.Entry();
  // A free name cannot be the input.
  if (there && SameFileAsInput(output, input)) {
    return Failed(InputName(input) + ": the output would replace the input itself");
  }
  // Not even -f replaces a folder, or a file still to be read.
  if (there && there->IsDirectory()) return Warning(output + " is a directory" + kNotOverwritten);
  if (there && run_inputs_.Holds(there->identity)) {
    return Warning(output + " is an input of this run" + kNotOverwritten);
  }
  // A device is written into only where -o names it; at a name bvx chose
  // it is no file to replace (and a disk must never become one).
  if (there && (there->kind == FileKind::kCharacterDevice || there->kind == FileKind::kBlockDevice)) {
    return Warning(output + " is a device" + kNotOverwritten);
  }
  // Nor a file, for a .bvx that claims a time no file can have had.
  if (there && newer_than &&
      CheckRestoreOver(there->time, *newer_than, std::time(nullptr), false) == Refusal::kFutureTime) {
    return Warning(InputName(input) + " claims a time in the future (" + DosDateTimeText(*newer_than) + "), and " +
                   output + " exists" + kNotOverwritten);
  }
  if (!options_.force && there) {
    if (there->kind != FileKind::kRegular && there->kind != FileKind::kSymbolicLink) {
      return Warning(output + " exists and is not a regular file" + kNotOverwritten + " (-f replaces it)");
    }
    if (newer_than && there->time >= *newer_than) {
      return Warning(output + " exists and is as new or newer" + kNotOverwritten);
    }
    return Warning(output + " already exists" + kNotOverwritten);
  }
  if (!claims_.Claim(output, there ? std::optional(there->identity) : std::nullopt)) {
    return Warning(output + " is written for another input of this run" + kNotOverwritten);
  }
  return std::nullopt;
}

void FileActions::CommitOutput(OutputTarget& target, const std::string& path, const InputFile* source,
                               OutputBatch& batch) {
  if (options_.remove_source && target.IsFile() && source != nullptr) {
    // Removed once the output is on disk, together with the batch's others.
    target.Commit(batch, path, *source);
  } else {
    // The source stays: nothing to wait for.
    target.Commit(Durability::kLeftToSystem);
  }
  if (target.IsFile()) claims_.Written(target.Path(), target.Written());
}

std::optional<FileReport> FileActions::RefuseLinkedSource(const std::string& path, const char* force_does) const {
  // -c keeps every source.
  if (!options_.remove_source || options_.force || options_.to_stdout || path == "-") return std::nullopt;
  const std::optional<FileInfo> info = FindTarget(path);
  if (!info || info->kind != FileKind::kRegular || info->links < 2) return std::nullopt;
  const std::uint32_t others = info->links - 1;
  return Warning(path + " has " + std::to_string(others) + (others == 1 ? " other link" : " other links") +
                 "; --rm would delete only this name -- unchanged (-f " + force_does + ")");
}

std::optional<FileReport> FileActions::AttributesMissing(const OutputTarget& target, const std::string& source) const {
  const std::string missing = target.AttributesMissing();
  if (missing.empty()) return std::nullopt;
  return Failed(target.Path() + ": " + missing + "; it is complete, and " + InputName(source) + " is kept");
}

std::optional<std::string> FileActions::SourceKept(const std::string& path, const OutputTarget& target) const {
  // -c says it keeps sources; a device or FIFO keeps no copy to delete for.
  if (!options_.remove_source || path == "-" || target.IsFile() || options_.to_stdout || options_.verbosity < 1) {
    return std::nullopt;
  }
  return InputName(path) + " is kept: --rm deletes a source only once a file holds its output";
}

bool FileActions::AllCarryContentCheck(const std::string& path) const {
  try {
    InputFile file(path);
    BvxReader reader(file, path);
    reader.AcceptJoinedFiles();
    do {
      if (OpenBvx(reader, text_, nullptr).refusal) return true;
      if (!reader.EndsWithContentCheck()) return false;
    } while (reader.StartNextFile());
  } catch (const brevox::Error&) {}
  return true;
}

FileReport FileActions::Compress(const std::string& path, bool show_progress, std::vector<std::string>& notes,
                                 Worker& worker) {
  const bool from_stdin = path == "-";
  if (!from_stdin) {
    const auto info = FindFile(path);
    if (info && info->IsDirectory()) return Warning(path + " is a directory -- ignored");
    if (HasCompressedSuffix(path) && !options_.force) {
      return Warning(path + " already has the .bvx suffix -- unchanged");
    }
    // Only a link can name a descriptor.
    const bool link = info && info->kind == FileKind::kSymbolicLink;
    if (options_.output.empty() && !options_.to_stdout && link && NamesDescriptor(path)) {
      return Failed(path + kNoFolderOfItsOwn);
    }
    if (auto refused = RefuseLinkedSource(path, "compresses it anyway")) return *refused;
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
    if (auto refused = RefuseOutput(target, path, std::nullopt)) return *refused;
  }

  CompressionInput input(path);
  // A stream's size is known only at its end: the writer reads it as it
  // comes, and the size goes into the header afterwards.
  const std::optional<std::uint64_t> known = input.Size();
  const std::string empty = InputName(path) + " is empty; a .bvx file cannot hold an empty file -- " +
                            (from_stdin ? "nothing written" : "skipped");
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
  if (target.IsFile()) RemoveLeftoversBeside(target.Path(), notes);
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
  settings.encoders = &worker.encoders;
  settings.size_unknown = !known;
  const std::string what = InputName(path);
  settings.what = what;
  const StreamTotals totals = WriteBvx(input.Source(), out, header, settings);
  worker.encoders.Completed(totals.bytes_in);
  if (!known) {
    if (totals.bytes_in == 0) return Warning(empty);
    at_end->Complete(static_cast<std::uint32_t>(totals.bytes_in));
  } else if (CheckBytesRead(totals, size, input.Source())) {
    // A size that changed (the stored one would make the file unreadable),
    // or a file written to in place while it was read, makes no output.
    return Failed(path + ": the file changed while it was read");
  }
  if (const FileInfo* file = input.File()) target.SetModified(file->identity.modified);
  CommitOutput(target, path, input.Opened(), worker.outputs);
  if (auto missing = AttributesMissing(target, path)) return *missing;
  if (const auto kept = SourceKept(path, target)) return Done(*kept);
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

FileReport FileActions::Decompress(const std::string& path, bool show_progress, std::vector<std::string>& notes,
                                   Worker& worker) {
  const bool testing = options_.mode == Mode::kTest;
  const bool from_stdin = path == "-";
  if (!from_stdin) {
    const auto info = FindFile(path);
    if (info && info->IsDirectory()) return Warning(path + " is a directory -- ignored");
    // Only a link can name a descriptor.
    const bool link = info && info->kind == FileKind::kSymbolicLink;
    if (!testing && options_.output.empty() && !options_.to_stdout && link && NamesDescriptor(path)) {
      return Failed(path + kNoFolderOfItsOwn);
    }
    if (!testing) {
      if (auto refused = RefuseLinkedSource(path, "decompresses it anyway")) return *refused;
    }
  }
  CompressedInput input(path, options_.force);
  const std::string what = InputName(path);
  const std::string output = OutputOption(options_.output);
  const bool to_stdout = options_.to_stdout || output == "-" || (output.empty() && from_stdin);

  BvxReader reader(input.Source(), what);
  if (options_.salvage) reader.Salvage();
  // Files joined one after another are read in turn, into one output.
  reader.AcceptJoinedFiles();
  const KeyForFlags key_for = [this](std::uint8_t flags) {
    return (flags & kScrambledFlag) != 0 ? passwords_.Get(false) : std::string();
  };
  OpenedBvx opened = OpenBvx(reader, text_, key_for);
  if (opened.refusal == Refusal::kNotCompressed) return Failed(what + ": not a Brevox file");
  if (opened.refusal) return Failed(RefusalText(*opened.refusal, Direction::kDecompress, what));
  // The first file's header names the output and gives its time.
  const ContainerHeader header = opened.header;

  // The name the .bvx file itself has, without its suffix: what -n names
  // the output, and what the stored name is told from.
  const std::string own_name = from_stdin ? std::string() : OwnName(path);
  const bool other_name = !own_name.empty() && own_name != header.name;
  std::optional<OutputTarget> target;
  bool replacing = false;
  if (!testing) {
    std::string output_path = to_stdout ? "-" : output;
    if (output_path.empty() && options_.own_name) {
      if (own_name.empty()) return Warning(path + " has no .bvx suffix to name the output after (-n) -- ignored");
      output_path = AsFilePath(DirectoryPrefix(path) + own_name);
    } else if (output_path.empty()) {
      if (!IsUsableFileName(header.name)) {
        return Failed(what + ": the stored name '" + header.name + "' cannot be a file name here; give -o, -c or -n");
      }
      output_path = AsFilePath(DirectoryPrefix(path) + header.name);
    }
    target.emplace(output_path, options_.force, !output.empty());
    if (target->IsFile()) {
      if (auto refused = RefuseOutput(*target, path, header.original_time)) return *refused;
      replacing = target->Entry().has_value();
    }
  }
  const std::string no_check = what + ": no content check, so only its first block could be checked (--require-check)";
  // Into a stream nothing can be taken back: a file that will be refused
  // is refused before anything is written, where its records can be read
  // twice.
  if (options_.require_check && target && !target->IsFile() && input.Opened() != nullptr &&
      !AllCarryContentCheck(path)) {
    return Failed(no_check);
  }

  ProgressLine progress(
      show_progress && header.original_size >= (options_.progress == ProgressMode::kOn ? 0 : kProgressThreshold), what,
      header.original_size);
  NullSink discard;
  ByteSink* sink = nullptr;
  std::uint64_t done_before = 0;  // by the files before the one being read
  std::size_t files = 0;
  bool all_checked = true;
  for (;;) {
    ++files;
    const auto refusal = DecodeAllBlocks(
        reader, opened.keys,
        [&]() -> ByteSink& {
          if (sink == nullptr && target && target->IsFile()) RemoveLeftoversBeside(target->Path(), notes);
          if (sink == nullptr) sink = target ? &target->Open(input.File()) : &discard;
          return *sink;
        },
        [&](std::uint64_t done) { progress.Update(done_before + done); });
    const std::string which = files == 1 ? what : what + ", file " + std::to_string(files);
    if (refusal == Refusal::kChecksumMismatch) {
      return Failed(which + ": check value mismatch (wrong password or damaged file)");
    }
    all_checked = all_checked && reader.HasContentCheck();
    done_before += reader.BytesOut();
    if (!reader.StartNextFile()) break;
    opened = OpenBvx(reader, text_, key_for);
    if (opened.refusal) return Failed(RefusalText(*opened.refusal, Direction::kDecompress, which));
  }
  const bool opened_output = sink != nullptr;
  // Written to in place while it was read: what was decoded may mix two
  // versions, and a file without a content check cannot tell.
  if (input.Source().WrittenToSinceOpened()) return Failed(what + ": the file changed while it was read");
  if (options_.require_check && !all_checked) return Failed(no_check);
  const std::optional<Damage>& damage = reader.FirstDamage();
  if (target && opened_output) {
    target->SetModified(header.original_time);
    // A damaged file is never removed: it may still give more to a later try.
    CommitOutput(*target, path, damage ? nullptr : input.Opened(), worker.outputs);
  }
  if (damage) {
    return Failed(SalvageReport(what, *damage, target ? &*target : nullptr, opened_output, reader.HasContentCheck()));
  }
  if (target) {
    if (auto missing = AttributesMissing(*target, path)) return *missing;
  }

  if (target) {
    if (const auto kept = SourceKept(path, *target)) return Done(*kept);
  }
  const std::string checked = all_checked ? ": OK" : ": OK (first block only: damage elsewhere cannot be detected)";
  const std::string shown = what + (files > 1 ? " (" + std::to_string(files) + " files joined one after another)" : "");
  if (testing) {
    // Where damage could pass unseen, that is said without -v too.
    return options_.verbosity >= 2 || (options_.verbosity >= 1 && !all_checked) ? Done(shown + checked) : Done();
  }
  // A name that only the header gives, for a file that stood there: the
  // user learns which file went.
  const bool named_by_header = other_name && output.empty() && !to_stdout && !options_.own_name;
  const std::string replaced = replacing && named_by_header
                                   ? " replaced the existing " + target->Path() +
                                         ", named by the name stored in it (not its own name " + own_name + ")"
                                   : "";
  if (options_.verbosity >= 2) {
    // The second key to try is the password's UTF-8 bytes.
    std::string note = reader.KeyIndex() > 0 ? " (password taken in UTF-8, as earlier versions scrambled with it)" : "";
    if (other_name) note += " (stored name " + header.name + ", not the file's own name " + own_name + ")";
    if (!replaced.empty()) note += ";" + replaced;
    return Done(shown + (target->IsStdout() ? "" : " -> " + target->Path()) + checked + note);
  }
  if (options_.verbosity >= 1 && !replaced.empty()) {
    return Done(shown + ":" + replaced + (all_checked ? "" : ";" + checked.substr(1)));
  }
  if (options_.verbosity >= 1 && !all_checked) return Done(shown + checked);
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
  reader.AcceptJoinedFiles();
  FileReport report = Done();
  do {
    const OpenedBvx opened = OpenBvx(reader, text_, nullptr);
    if (opened.refusal) return Failed(path + ": not a Brevox file");
    const ContainerHeader& header = opened.header;
    const std::time_t t = FromDosDateTime(header.original_time);
    std::tm local{};
    char when[32] = "";
    if (ToLocalTime(t, local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    // Whether damage anywhere can be found: the whole file, or its first block.
    const std::string checked = reader.EndsWithContentCheck() ? "whole file" : "first block";
    std::string line = ListingLine(reader.FileBytes(), header.original_size, when,
                                   (header.flags & kScrambledFlag) != 0 ? "yes" : "no", checked, header.name);
    // The first file's stored name is what -d names the output.
    if (const std::string own = OwnName(path); report.listing.empty() && !own.empty() && own != header.name) {
      line += "  (not the file's own name " + EscapeControlCharacters(own) + ")";
    }
    report.listing.push_back(std::move(line));
    report.compressed_size += reader.FileBytes();
    report.original_size += header.original_size;
  } while (reader.StartNextFile());
  // Files joined in one .bvx each have their line, saying where they are.
  const std::size_t files = report.listing.size();
  for (std::size_t i = 0; i < files; ++i) {
    if (files > 1) {
      report.listing[i] += "  (" + EscapeControlCharacters(path) + ", file " + std::to_string(i + 1) + " of " +
                           std::to_string(files) + ")";
    } else if (list_path) {
      report.listing[i] += "  (" + EscapeControlCharacters(path) + ")";
    }
  }
  return report;
}

}  // namespace brevox::detail::cli
