// GoogleTest's main for every suite. On Windows standard output is switched
// to binary mode: in text mode the C runtime ends each line with CR LF, and
// CTest's test discovery, which reads the list of tests from it, would take
// the CR for part of each suite's name.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
