// The help window's text, line by line (trailing spaces belong to it).
#pragma once

#include <array>

namespace brevox::detail {

inline constexpr std::array<const char*, 28> kHelpLines = {
    "Explanations",
    "",
    "",
    "",
    "",
    "BREVOX uses the LZW algorithm combined with adaptive Huffman coding. ",
    "The compressed files are not readable by other programs. Brevox decompresses only bvx-files.",
    "Single files or multiple files in a directory can be compressed. The name of the compressed file is formed by ",
    "the original + '.bvx'.",
    "",
    "You can choose whether the original and/or bvx-file should be deleted after de/compressing.",
    "",
    "The compressed files can be encrypted with a password. NEVER FORGET the password since you must ",
    "retype it to recover the original!",
    "",
    "BREVOX does not need any installation. It consists of only one file (brevox.exe). ",
    "If you put the program or a link to it on your desktop, you can move files onto the icon.",
    "The program will start automatically and compress the file (without encryption) and erase the original file. If ",
    "the file name ends with '.bvx' it will be decompressed and the bvx-file will be erased. (Encrypted files cannot ",
    "be de/compressed this way.)",
    "",
    "BREVOX always uses the directory in which the original or bvx-file is located.",
    "The compressed file contains a checksum, which will be tested before a file (encrypted or not) is ",
    "decompressed. A recovered file gets the time stamp of the original. ",
    "If a newer file with the same name is present in the directory, or if the checklsum is wrong, the original file "
    "will ",
    "not be overwritten. However, there is not guarantee against data loss.",
    "",
    "Good luck!",
};

}  // namespace brevox::detail
