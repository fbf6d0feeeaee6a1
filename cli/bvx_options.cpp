#include "cli/bvx_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace brevox::detail::cli {
namespace {

unsigned ParseThreads(const std::string& text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 1024) {
    throw UsageError("invalid number of threads '" + text + "'");
  }
  return value;
}

using O = BvxOptions;
using V = OptionValue;

const std::array kOptions = {
    OptionSpec{'d', "decompress", V::kNone, nullptr,
               "decompress beside the compressed file, under its stored name\n(--uncompress too, as in gzip)",
               [](O& o, const std::string&) { o.mode = Mode::kDecompress; }, "uncompress"},
    OptionSpec{'t', "test", V::kNone, nullptr, "decode and check compressed files, write nothing",
               [](O& o, const std::string&) { o.mode = Mode::kTest; }},
    OptionSpec{'l', "list", V::kNone, nullptr, "list stored name, sizes, ratio, time stamp and scrambling",
               [](O& o, const std::string&) { o.mode = Mode::kList; }},
    OptionSpec{'n', "no-name", V::kNone, nullptr,
               "with -d: name the output after the .bvx file (its name\nwithout .bvx), not the name stored in it",
               [](O& o, const std::string&) {
                 o.own_name = true;
                 o.name_option = true;
               }},
    OptionSpec{'N', "name", V::kNone, nullptr,
               "with -d: name the output after the name stored in the\n.bvx file (the default)",
               [](O& o, const std::string&) {
                 o.own_name = false;
                 o.name_option = true;
               }},
    OptionSpec{'k', "keep", V::kNone, nullptr, "keep source files (the default)",
               [](O& o, const std::string&) { o.remove_source = false; }},
    OptionSpec{
        '\0', "rm", V::kNone, nullptr,
        "delete each source once its output is a complete file on disk\n(one with other hard links only with -f)",
        [](O& o, const std::string&) { o.remove_source = true; }},
    OptionSpec{'f', "force", V::kNone, nullptr,
               "replace existing outputs (files, links, FIFOs; never a\ndevice); read compressed data from a terminal; "
               "with --rm,\ndelete a source that has other hard links",
               [](O& o, const std::string&) { o.force = true; }},
    OptionSpec{'c', "stdout", V::kNone, nullptr,
               "write to standard output, keep source files\n(--to-stdout too, as in gzip)",
               [](O& o, const std::string&) { o.to_stdout = true; }, "to-stdout"},
    OptionSpec{'o', nullptr, V::kFile, "FILE",
               "write the output to FILE (one input only; - is standard\noutput; a device such as /dev/null or a "
               "disk, or a FIFO,\nis written into)",
               [](O& o, const std::string& v) { o.output = v; }},
    OptionSpec{'r', "recursive", V::kNone, nullptr, "work on the files in directories, recursively",
               [](O& o, const std::string&) { o.recursive = true; }},
    OptionSpec{'T', "threads", V::kThreads, "N",
               "use N threads: N files at once, or several threads\ninside a file of 1 MB or more (0: one per core)",
               [](O& o, const std::string& v) { o.threads = ParseThreads(v); }},
    OptionSpec{'1', nullptr, V::kDigit, nullptr,
               "compression level: -1 fastest (larger files), -9 smallest\n(slowest); 4 to 8, and 6 the default, "
               "are the choice\nof matches every version of the format has written;\nonly they use -T inside a file",
               [](O& o, const std::string& v) { o.level = v[0] - '0'; }},
    OptionSpec{'\0', "fast", V::kNone, nullptr, "the same as -1", [](O& o, const std::string&) { o.level = 1; }},
    OptionSpec{'\0', "best", V::kNone, nullptr, "the same as -9", [](O& o, const std::string&) { o.level = 9; }},
    OptionSpec{'\0', "scramble", V::kNone, nullptr, "scramble the compressed blocks with a password (see below)",
               [](O& o, const std::string&) { o.scramble = true; }},
    OptionSpec{'\0', "no-check", V::kNone, nullptr,
               "leave out the content check (the file ends as older\nwriters end it; only its first block can then "
               "be checked)",
               [](O& o, const std::string&) { o.content_check = false; }},
    OptionSpec{'\0', "salvage", V::kNone, nullptr,
               "with -d: write what can be decoded of a damaged file,\nsay where the damage is, and exit with status 1",
               [](O& o, const std::string&) { o.salvage = true; }},
    OptionSpec{'\0', "require-check", V::kNone, nullptr,
               "with -d or -t: refuse a file without the content check\n(where only its first block can be checked)",
               [](O& o, const std::string&) { o.require_check = true; }},
    OptionSpec{'\0', "password-file", V::kFile, "F",
               "take the password from the first line of F\n(else from BVX_PASSWORD, else asked on the terminal)",
               [](O& o, const std::string& v) { o.password_file = v; }},
    OptionSpec{'\0', "codepage", V::kCodePage, "NAME",
               "the code page of stored names and passwords (an iconv\nname; default BREVOX_CODEPAGE, else "
               "WINDOWS-1252;\non Windows the system's ANSI code page)",
               [](O& o, const std::string& v) { o.codepage = v; }},
    OptionSpec{'\0', "progress", V::kNone, nullptr, "always show a progress line on standard error (one thread)",
               [](O& o, const std::string&) { o.progress = ProgressMode::kOn; }},
    OptionSpec{'\0', "no-progress", V::kNone, nullptr, "never show one",
               [](O& o, const std::string&) { o.progress = ProgressMode::kOff; }},
    OptionSpec{'v', "verbose", V::kNone, nullptr, "say what was done with each file",
               [](O& o, const std::string&) { o.verbosity = 2; }},
    OptionSpec{'q', "quiet", V::kNone, nullptr, "no warnings", [](O& o, const std::string&) { o.verbosity = 0; }},
    OptionSpec{'h', "help", V::kNone, nullptr, "show this help and exit",
               [](O& o, const std::string&) { o.help = true; }},
    OptionSpec{'V', "version", V::kNone, nullptr, "show the version and exit",
               [](O& o, const std::string&) { o.version = true; }},
};

const char kUsageHead[] =
    "Usage: bvx [OPTION]... [FILE]...\n"
    "Compress FILEs to FILE.bvx (by default), or decompress them.\n"
    "With no FILE, or when FILE is -, read standard input and write standard output.\n"
    "\n";

const char kUsageTail[] =
    "\n"
    "What the .bvx format can and cannot do:\n"
    "  - A .bvx file holds one file of 1 byte to 4 GiB - 1; empty files and larger ones\n"
    "    cannot be stored.\n"
    "  - --scramble is obfuscation, not encryption: anyone who knows the first block of\n"
    "    an original can recover the key, and only the key's length mod 256 counts.\n"
    "    A password given without --scramble leaves the file unscrambled.\n"
    "  - bvx and brevox end each file with a content check (a hash of the whole\n"
    "    original) that other readers skip; bvx -t, -d and brevox then find damage\n"
    "    anywhere. Files without it (--no-check, older writers) carry a check value\n"
    "    of the first block only: damage elsewhere is found only where it breaks\n"
    "    decoding or the way an encoder writes blocks.\n"
    "  - The stored name and time are the header's word only: a stored time more\n"
    "    than a day in the future replaces no existing file, not even with -f.\n"
    "\n"
    "Exit status: 0 success, 1 error, 2 warning (a file was skipped).\n";

constexpr std::size_t kHelpColumn = 25;

const OptionSpec* FindLong(const std::string& name) {
  for (const OptionSpec& spec : kOptions) {
    if ((spec.long_name != nullptr && name == spec.long_name) || (spec.alias != nullptr && name == spec.alias)) {
      return &spec;
    }
  }
  return nullptr;
}

const OptionSpec* FindShort(char c) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.short_name == c || (spec.value == V::kDigit && c >= '1' && c <= '9')) return &spec;
  }
  return nullptr;
}

// An empty file or code page name is a mistake, not "none".
std::string Checked(const OptionSpec& spec, const std::string& shown, const std::string& value) {
  if (value.empty() && spec.value == V::kFile) throw UsageError("option '" + shown + "' needs a file name");
  if (value.empty() && spec.value == V::kCodePage) throw UsageError("option '" + shown + "' needs a code page name");
  return value;
}

// "  -d, --decompress", "      --rm", "  -o FILE", "  -T, --threads=N",
// "  -1 .. -9".
std::string HelpName(const OptionSpec& spec) {
  if (spec.value == V::kDigit) return "  -1 .. -9";
  std::string name = spec.short_name != '\0' ? std::string("  -") + spec.short_name : "    ";
  if (spec.long_name != nullptr) {
    name += spec.short_name != '\0' ? ", --" : "  --";
    name += spec.long_name;
    if (spec.value != V::kNone) name += std::string("=") + spec.value_name;
  } else if (spec.value != V::kNone) {
    name += std::string(" ") + spec.value_name;
  }
  return name;
}

}  // namespace

std::span<const OptionSpec> OptionTable() { return kOptions; }

BvxOptions ParseOptions(const std::vector<std::string>& arguments) {
  BvxOptions o;
  bool options_done = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    auto next_value = [&](const std::string& option) -> std::string {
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
    if (arg.starts_with("--")) {
      const std::size_t eq = arg.find('=');
      const std::string name = arg.substr(0, eq);
      if (name == "--password") {
        throw UsageError("passwords are not taken from the command line; use --password-file or BVX_PASSWORD");
      }
      const OptionSpec* spec = FindLong(name.substr(2));
      if (spec == nullptr) throw UsageError("unknown option '" + name + "'");
      if (spec->value == V::kNone) {
        if (eq != std::string::npos) throw UsageError("option '" + name + "' takes no value");
        spec->apply(o, {});
      } else {
        spec->apply(o, Checked(*spec, name, eq != std::string::npos ? arg.substr(eq + 1) : next_value(name)));
      }
      continue;
    }
    // Bundled short options; one that takes a value takes the rest of the
    // word or the next one.
    for (std::size_t j = 1; j < arg.size(); ++j) {
      const std::string shown = std::string("-") + arg[j];
      const OptionSpec* spec = FindShort(arg[j]);
      if (spec == nullptr) throw UsageError("unknown option '" + shown + "'");
      if (spec->value == V::kNone || spec->value == V::kDigit) {
        spec->apply(o, std::string(1, arg[j]));
        continue;
      }
      std::string value = arg.substr(j + 1);
      j = arg.size();
      spec->apply(o, Checked(*spec, shown, value.empty() ? next_value(shown) : value));
    }
  }
  if (!o.output.empty() && o.to_stdout) throw UsageError("-o and -c cannot be used together");
  if ((o.mode == Mode::kTest || o.mode == Mode::kList) && (!o.output.empty() || o.to_stdout)) {
    throw UsageError("-t and -l write no output; -o and -c do not apply");
  }
  if (o.salvage && o.mode != Mode::kDecompress) throw UsageError("--salvage goes with -d");
  if (o.require_check && o.mode != Mode::kDecompress && o.mode != Mode::kTest) {
    throw UsageError("--require-check goes with -d or -t");
  }
  if (o.name_option && o.mode != Mode::kDecompress) throw UsageError("-n and -N go with -d");
  return o;
}

std::string UsageText() {
  std::string text = kUsageHead;
  for (const OptionSpec& spec : kOptions) {
    std::string line = HelpName(spec);
    line.resize(std::max(kHelpColumn, line.size() + 2), ' ');
    for (const char* at = spec.help; *at != '\0';) {
      const char* end = std::strchr(at, '\n');
      const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
      text += line + std::string(at, length) + "\n";
      line.assign(kHelpColumn, ' ');
      at += length + (end != nullptr ? 1 : 0);
    }
  }
  return text + kUsageTail;
}

std::string BashCompletion() {
  std::string words;
  std::string patterns[5];  // by OptionValue: the options taking such a value
  for (const OptionSpec& spec : kOptions) {
    std::string names;
    if (spec.value == V::kDigit) {
      for (char digit = '1'; digit <= '9'; ++digit) names += std::string(" -") + digit;
    } else if (spec.short_name != '\0') {
      names += std::string(" -") + spec.short_name;
    }
    if (spec.long_name != nullptr) names += std::string(" --") + spec.long_name;
    if (spec.alias != nullptr) names += std::string(" --") + spec.alias;
    words += names;
    std::string& pattern = patterns[static_cast<int>(spec.value)];
    for (const char c : names.substr(1)) pattern += c == ' ' ? '|' : c;
    pattern += '|';
  }
  const auto values = [&patterns](OptionValue value, const std::string& reply) {
    std::string pattern = patterns[static_cast<int>(value)];
    pattern.pop_back();
    return "    " + pattern + ")\n      COMPREPLY=(" + reply + ")\n      return ;;\n";
  };
  return "# bash completion for bvx (made from bvx's option table)\n"
         "_bvx() {\n"
         "  local cur prev\n"
         "  cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
         "  prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
         "  case \"$prev\" in\n" +
         values(V::kFile, "$(compgen -f -- \"$cur\")") +
         values(V::kThreads, "$(compgen -W \"0 1 2 4 8\" -- \"$cur\")") +
         values(V::kCodePage,
                "$(compgen -W \"WINDOWS-1252 CP1250 CP1251 CP1253 CP1254 CP1257 CP932 CP936\" -- \"$cur\")") +
         "  esac\n"
         "  if [[ \"$cur\" == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"" +
         words.substr(1) +
         "\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  local mode=compress word\n"
         "  for word in \"${COMP_WORDS[@]}\"; do\n"
         "    case \"$word\" in\n"
         "      -d|--decompress|--uncompress|-t|--test|-l|--list|-[a-zA-Z]*d*|-[a-zA-Z]*t*|-[a-zA-Z]*l*) "
         "mode=read ;;\n"
         "    esac\n"
         "  done\n"
         "  if [ \"$mode\" = read ]; then\n"
         "    COMPREPLY=($(compgen -f -X '!*.[bB][vV][xX]' -- \"$cur\") $(compgen -d -- \"$cur\"))\n"
         "  else\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "complete -o filenames -F _bvx bvx\n";
}

}  // namespace brevox::detail::cli
