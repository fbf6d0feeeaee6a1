#include "cli/bvx_options.h"

#include <charconv>
#include <set>

namespace brevox::cli {

const char kUsageText[] =
    "Usage: bvx [OPTION]... [FILE]...\n"
    "Compress FILEs to FILE.bvx (by default), or decompress them.\n"
    "With no FILE, or when FILE is -, read standard input and write standard output.\n"
    "\n"
    "  -d, --decompress       decompress beside the compressed file, under its stored name\n"
    "  -t, --test             decode and check compressed files, write nothing\n"
    "  -l, --list             list stored name, sizes, ratio, time stamp and scrambling\n"
    "  -k, --keep             keep source files (the default)\n"
    "      --rm               delete each source once its output is complete and on disk\n"
    "  -f, --force            replace existing outputs (files, links, FIFOs);\n"
    "                         read compressed data from a terminal\n"
    "  -c, --stdout           write to standard output, keep source files\n"
    "  -o FILE                write the output to FILE (one input only; - is standard\n"
    "                         output; a character device such as /dev/null is written into)\n"
    "  -r, --recursive        work on the files in directories, recursively\n"
    "  -T, --threads=N        use N threads: N files at once, or several threads\n"
    "                         inside a file of 1 MB or more (0: one per core)\n"
    "      --scramble         scramble the compressed blocks with a password (see below)\n"
    "      --no-check         leave out the content check (the file ends as older\n"
    "                         writers end it; only its first block can then be checked)\n"
    "      --salvage          with -d: write what can be decoded of a damaged file,\n"
    "                         say where the damage is, and exit with status 1\n"
    "      --password-file=F  take the password from the first line of F\n"
    "                         (else from BVX_PASSWORD, else asked on the terminal)\n"
    "      --codepage=NAME    the code page of stored names and passwords (an iconv\n"
    "                         name; default BREVOX_CODEPAGE, else WINDOWS-1252)\n"
    "      --progress         always show a progress line on standard error (one thread)\n"
    "      --no-progress      never show one\n"
    "  -v, --verbose          say what was done with each file\n"
    "  -q, --quiet            no warnings\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "What the .bvx format can and cannot do:\n"
    "  - A .bvx file holds one file of 1 byte to 4 GiB - 1; empty files and larger ones\n"
    "    cannot be stored.\n"
    "  - --scramble is obfuscation, not encryption: anyone who knows the first block of\n"
    "    an original can recover the key, and only the key's length mod 256 counts.\n"
    "    A password given without --scramble leaves the file unscrambled.\n"
    "  - bvx ends each file with a content check (a hash of the whole original) that\n"
    "    other readers skip; bvx -t, -d and brevox then find damage anywhere. Files\n"
    "    without it (--no-check, the window program, older writers) carry a check\n"
    "    value of the first block only: damage elsewhere is found only where it\n"
    "    breaks decoding or the way an encoder writes blocks.\n"
    "\n"
    "Exit status: 0 success, 1 error, 2 warning (a file was skipped).\n";

namespace {

unsigned ParseThreads(const std::string& text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 1024) {
    throw UsageError("invalid number of threads '" + text + "'");
  }
  return value;
}

// An empty file name is a mistake, not "no file".
std::string NonEmpty(const std::string& option, std::string value) {
  if (value.empty()) throw UsageError("option '" + option + "' needs a file name");
  return value;
}

// The long options that take no value.
const std::set<std::string> kFlagOptions = {
    "--decompress",  "--uncompress", "--test",      "--list",     "--keep",     "--rm",       "--force",
    "--stdout",      "--to-stdout",  "--recursive", "--scramble", "--progress", "--no-check", "--salvage",
    "--no-progress", "--verbose",    "--quiet",     "--help",     "--version"};

}  // namespace

BvxOptions ParseOptions(const std::vector<std::string>& arguments) {
  BvxOptions o;
  bool options_done = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    auto value_of = [&](const std::string& option) -> std::string {
      if (i + 1 >= arguments.size()) throw UsageError("option '" + option + "' needs a value");
      return arguments[++i];
    };
    if (options_done || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg.rfind("--", 0) == 0) {
      const std::size_t eq = arg.find('=');
      const std::string name = arg.substr(0, eq);
      const bool has_value = eq != std::string::npos;
      const std::string inline_value = has_value ? arg.substr(eq + 1) : std::string();
      auto value = [&]() { return has_value ? inline_value : value_of(name); };
      if (name == "--password") {
        throw UsageError("passwords are not taken from the command line; use --password-file or BVX_PASSWORD");
      }
      if (name == "--threads") {
        o.threads = ParseThreads(value());
      } else if (name == "--password-file") {
        o.password_file = NonEmpty(name, value());
      } else if (name == "--codepage") {
        o.codepage = value();
        if (o.codepage.empty()) throw UsageError("option '--codepage' needs a code page name");
      } else {
        if (!kFlagOptions.contains(name)) throw UsageError("unknown option '" + name + "'");
        if (has_value) throw UsageError("option '" + name + "' takes no value");
        if (name == "--decompress" || name == "--uncompress") {
          o.mode = Mode::kDecompress;
        } else if (name == "--test") {
          o.mode = Mode::kTest;
        } else if (name == "--list") {
          o.mode = Mode::kList;
        } else if (name == "--keep") {
          o.remove_source = false;
        } else if (name == "--rm") {
          o.remove_source = true;
        } else if (name == "--force") {
          o.force = true;
        } else if (name == "--stdout" || name == "--to-stdout") {
          o.to_stdout = true;
        } else if (name == "--recursive") {
          o.recursive = true;
        } else if (name == "--scramble") {
          o.scramble = true;
        } else if (name == "--no-check") {
          o.content_check = false;
        } else if (name == "--salvage") {
          o.salvage = true;
        } else if (name == "--progress") {
          o.progress = ProgressMode::kOn;
        } else if (name == "--no-progress") {
          o.progress = ProgressMode::kOff;
        } else if (name == "--verbose") {
          o.verbosity = 2;
        } else if (name == "--quiet") {
          o.verbosity = 0;
        } else if (name == "--help") {
          o.help = true;
        } else if (name == "--version") {
          o.version = true;
        }
      }
      continue;
    }
    // Bundled short options; -o and -T take the rest of the word or the next one.
    for (std::size_t j = 1; j < arg.size(); ++j) {
      const char c = arg[j];
      auto rest_or_next = [&]() {
        std::string value = arg.substr(j + 1);
        j = arg.size();
        return value.empty() ? value_of(std::string("-") + c) : value;
      };
      switch (c) {
        case 'd': o.mode = Mode::kDecompress; break;
        case 't': o.mode = Mode::kTest; break;
        case 'l': o.mode = Mode::kList; break;
        case 'k': o.remove_source = false; break;
        case 'f': o.force = true; break;
        case 'c': o.to_stdout = true; break;
        case 'r': o.recursive = true; break;
        case 'v': o.verbosity = 2; break;
        case 'q': o.verbosity = 0; break;
        case 'h': o.help = true; break;
        case 'V': o.version = true; break;
        case 'o': o.output = NonEmpty("-o", rest_or_next()); break;
        case 'T': o.threads = ParseThreads(rest_or_next()); break;
        default: throw UsageError(std::string("unknown option '-") + c + "'");
      }
    }
  }
  if (!o.output.empty() && o.to_stdout) throw UsageError("-o and -c cannot be used together");
  if ((o.mode == Mode::kTest || o.mode == Mode::kList) && (!o.output.empty() || o.to_stdout)) {
    throw UsageError("-t and -l write no output; -o and -c do not apply");
  }
  if (o.salvage && o.mode != Mode::kDecompress) throw UsageError("--salvage goes with -d");
  return o;
}

}  // namespace brevox::cli
