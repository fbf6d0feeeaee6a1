// Which names stand for compressed files. Each front end has its own rule,
// and each rule is written once, here.
#pragma once

#include <string>

namespace brevox::detail {

inline constexpr char kCompressedSuffix[] = ".bvx";

// bvx (choosing files to compress or decompress, -r) and files dropped onto
// the window: the name ends in ".bvx" in any case (".BVX", ".Bvx"), as
// files copied from Windows, where case does not count, are often named.
bool HasCompressedSuffix(const std::string& name);

// `name` without its ".bvx" in any case (a name that is nothing but the
// suffix is kept whole).
std::string WithoutCompressedSuffix(const std::string& name);

// The window program's command line (a file dropped onto its icon): the
// first ".bvx", or else the first ".BVX", ends at the path's last or
// next-to-last character. Other mixtures of case do not count.
bool IsCommandLineCompressedPath(const std::string& path);

// The window's "Decompress" dialog: the full path holds ".bvx" anywhere, in
// exactly that case. Deliberately loose (a folder "x.bvx" counts), as the
// window has always taken it; other selected files are skipped.
bool IsDialogCompressedPath(const std::string& path);

}  // namespace brevox::detail
