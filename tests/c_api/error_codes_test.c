/* Every error class of the C interface, told apart by its code alone: one
 * case per code, each the smallest call that must fail that way, with the
 * message and errno the code promises. Built as C and as C++ without
 * exceptions (error_codes_test_noexcept.cpp), against the shared library.
 * Prints each case; the exit status is the number that failed. */
#include <brevox.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char dir[64];
static unsigned char text[20000];

static const char* In(const char* name) {
  static char path[2][128];
  static int turn;
  turn ^= 1;
  snprintf(path[turn], sizeof path[turn], "%s/%s", dir, name);
  return path[turn];
}

static int Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

static void WriteFile(const char* path, const void* data, size_t size) {
  FILE* f = fopen(path, "wb");
  if (f == NULL || fwrite(data, 1, size, f) != size || fclose(f) != 0) {
    perror(path);
    exit(100);
  }
}

/* A .bvx of `text`, scrambled with `password` unless it is NULL. */
static size_t Packed(unsigned char* out, size_t capacity, const char* password, int content_check) {
  brevox_cctx* c = brevox_cctx_create();
  size_t written = 0;
  brevox_cctx_set_password(c, password);
  brevox_cctx_set_content_check(c, content_check);
  if (brevox_compress_memory(c, text, sizeof text, "t.txt", 1600000000, out, capacity, &written) != BREVOX_OK) {
    fprintf(stderr, "setup: %s\n", brevox_last_error());
    exit(100);
  }
  brevox_cctx_free(c);
  return written;
}

static unsigned char bvx[80000];
static unsigned char out[40000];

static brevox_status Decompress(const void* data, size_t size, const char* password) {
  brevox_dctx* d = brevox_dctx_create();
  size_t written;
  brevox_status s;
  brevox_dctx_set_password(d, password);
  s = brevox_decompress_memory(d, data, size, out, sizeof out, &written, NULL);
  brevox_dctx_free(d);
  return s;
}

static brevox_status NotBvx(void) { return Decompress("not a bvx file", 14, NULL); }
static brevox_status PasswordRequired(void) { return Decompress(bvx, Packed(bvx, sizeof bvx, "key", 1), NULL); }
static brevox_status WrongPassword(void) { return Decompress(bvx, Packed(bvx, sizeof bvx, "key", 1), "kez"); }
static brevox_status Damaged(void) { return Decompress(bvx, Packed(bvx, sizeof bvx, NULL, 1) - 20, NULL); }
/* The stored check value of the first block (after the 5-byte name). */
static brevox_status FirstBlockCheckFailed(void) {
  const size_t n = Packed(bvx, sizeof bvx, NULL, 0);
  bvx[12 + 5] ^= 0x40;
  return Decompress(bvx, n, NULL);
}
/* The hash of the whole original, in the last 8 bytes. */
static brevox_status ContentCheckFailed(void) {
  const size_t n = Packed(bvx, sizeof bvx, NULL, 1);
  bvx[n - 1] ^= 1;
  return Decompress(bvx, n, NULL);
}
static brevox_status Io(void) {
  brevox_cctx* c = brevox_cctx_create();
  const brevox_status s = brevox_compress_file(c, In("missing"), In("missing.bvx"), NULL);
  brevox_cctx_free(c);
  return s;
}
static int Discard(void* user, const void* data, size_t size) {
  (void)user;
  (void)data;
  (void)size;
  return 0;
}
static brevox_status TooLarge(void) {
  brevox_cctx* c = brevox_cctx_create();
  const brevox_output output = {Discard, NULL, NULL};
  const brevox_status s = brevox_compress_begin(c, &output, "x", 0, 0x100000000ull);
  brevox_cctx_free(c);
  return s;
}
static brevox_status TooLargeStream(void) {
  /* Refused before a byte is read: the piece alone passes the limit. */
  brevox_cctx* c = brevox_cctx_create();
  const brevox_output output = {Discard, NULL, NULL};
  brevox_status s = brevox_compress_begin(c, &output, "x", 0, BREVOX_SIZE_UNKNOWN);
  if (s == BREVOX_OK) s = brevox_compress_write(c, text, (size_t)0x100000000ull);
  brevox_cctx_free(c);
  return s;
}
static brevox_status TargetExists(void) {
  brevox_cctx* c = brevox_cctx_create();
  brevox_status s;
  WriteFile(In("a.txt"), text, 100);
  WriteFile(In("a.txt.bvx"), "keep", 4);
  brevox_cctx_set_replace(c, 0);
  s = brevox_compress_file(c, In("a.txt"), In("a.txt.bvx"), NULL);
  brevox_cctx_free(c);
  return s;
}
static brevox_status Memory(const void* data, size_t size, const char* name, const char* password) {
  brevox_cctx* c = brevox_cctx_create();
  size_t written;
  brevox_status s = brevox_cctx_set_password(c, password);
  if (s == BREVOX_OK) s = brevox_compress_memory(c, data, size, name, 0, bvx, sizeof bvx, &written);
  brevox_cctx_free(c);
  return s;
}
static brevox_status Empty(void) { return Memory(text, 0, "e", NULL); }
static brevox_status BadName(void) { return Memory(text, 10, "a/b", NULL); }
static brevox_status BadPassword(void) { return Memory(text, 10, "n", ""); }
static brevox_status BadCodePage(void) {
  brevox_cctx* c = brevox_cctx_create();
  const brevox_status s = brevox_cctx_set_code_page(c, "NO-SUCH-CODE-PAGE");
  brevox_cctx_free(c);
  return s;
}
static brevox_status NotReplaceable(void) {
  brevox_cctx* c = brevox_cctx_create();
  brevox_status s;
  WriteFile(In("self"), text, 100);
  s = brevox_compress_file(c, In("self"), In("self"), NULL);
  brevox_cctx_free(c);
  return s;
}
struct Reader {
  size_t left;
  int fail;
};
static int Read(void* user, void* buffer, size_t capacity, size_t* got) {
  struct Reader* r = (struct Reader*)user;
  const size_t n = capacity < r->left ? capacity : r->left;
  if (r->fail) return -1;
  memcpy(buffer, text, n);
  r->left -= n;
  *got = n;
  return 0;
}
static brevox_status From(size_t holds, uint64_t said, int fail) {
  brevox_cctx* c = brevox_cctx_create();
  struct Reader r;
  const brevox_output output = {Discard, NULL, NULL};
  brevox_status s;
  r.left = holds;
  r.fail = fail;
  s = brevox_compress_from(c, Read, &r, said, "x", 0, &output);
  brevox_cctx_free(c);
  return s;
}
static brevox_status Changed(void) { return From(500, 1000, 0); }
static brevox_status Callback(void) { return From(500, 500, 1); }
static int Stop(void* user, uint64_t done, uint64_t total) {
  (void)user;
  (void)total;
  return done > 0;
}
static brevox_status Cancelled(void) {
  brevox_cctx* c = brevox_cctx_create();
  brevox_status s;
  WriteFile(In("big.txt"), text, sizeof text);
  brevox_cctx_set_progress(c, Stop, NULL);
  s = brevox_compress_file(c, In("big.txt"), In("big.txt.bvx"), NULL);
  brevox_cctx_free(c);
  return s;
}
static brevox_status BufferTooSmall(void) {
  brevox_cctx* c = brevox_cctx_create();
  size_t written;
  const brevox_status s = brevox_compress_memory(c, text, sizeof text, "t", 0, bvx, 100, &written);
  brevox_cctx_free(c);
  return s;
}
static brevox_status InvalidArgument(void) {
  brevox_cctx* c = brevox_cctx_create();
  const brevox_status s = brevox_cctx_set_level(c, 12);
  brevox_cctx_free(c);
  return s;
}

struct Case {
  const char* name;
  brevox_status (*run)(void);
  brevox_status expected;
  int expected_errno;
};

static const struct Case kCases[] = {
    {"not a .bvx file", NotBvx, BREVOX_E_NOT_BVX, 0},
    {"scrambled, no password", PasswordRequired, BREVOX_E_PASSWORD_REQUIRED, 0},
    {"scrambled, wrong password", WrongPassword, BREVOX_E_WRONG_PASSWORD, 0},
    {"cut short", Damaged, BREVOX_E_DAMAGED, 0},
    {"first block's check value", FirstBlockCheckFailed, BREVOX_E_CHECK_FAILED, 0},
    {"whole-file check", ContentCheckFailed, BREVOX_E_CHECK_FAILED, 0},
    {"missing input file", Io, BREVOX_E_IO, ENOENT},
    {"size of 4 GiB", TooLarge, BREVOX_E_TOO_LARGE, 0},
    {"stream passing 4 GiB", TooLargeStream, BREVOX_E_TOO_LARGE, 0},
    {"existing output, replace off", TargetExists, BREVOX_E_TARGET_EXISTS, 0},
    {"empty original", Empty, BREVOX_E_EMPTY, 0},
    {"name with a folder", BadName, BREVOX_E_BAD_NAME, 0},
    {"empty password", BadPassword, BREVOX_E_BAD_PASSWORD, 0},
    {"unknown code page", BadCodePage, BREVOX_E_BAD_CODE_PAGE, 0},
    {"output is the input", NotReplaceable, BREVOX_E_NOT_REPLACEABLE, 0},
    {"input shorter than its size", Changed, BREVOX_E_CHANGED, 0},
    {"progress asks to stop", Cancelled, BREVOX_E_CANCELLED, 0},
    {"read callback fails", Callback, BREVOX_E_CALLBACK, 0},
    {"buffer too small", BufferTooSmall, BREVOX_E_BUFFER_TOO_SMALL, 0},
    {"level 12", InvalidArgument, BREVOX_E_INVALID_ARGUMENT, 0},
};

int main(void) {
  size_t i;
  int failures = 0;
  unsigned x = 1;
  for (i = 0; i < sizeof text; ++i) {
    x = x * 1103515245u + 12345u;
    text[i] = (unsigned char)("abcdefgh "[(x >> 16) % 9]);
  }
  strcpy(dir, "/tmp/brevox-c-api-XXXXXX");
  if (mkdtemp(dir) == NULL) {
    perror("mkdtemp");
    return 100;
  }
  if (brevox_version_number() != BREVOX_VERSION_NUMBER || strcmp(brevox_version(), BREVOX_VERSION_STRING) != 0) {
    printf("FAIL version: library %s, header %s\n", brevox_version(), BREVOX_VERSION_STRING);
    ++failures;
  }
  for (i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    const struct Case* k = &kCases[i];
    const brevox_status got = k->run();
    const int ok = got == k->expected && *brevox_last_error() != '\0' &&
                   (k->expected_errno == 0 || brevox_last_errno() == k->expected_errno);
    printf("%s %-30s %-27s %s\n", ok ? "ok  " : "FAIL", k->name, brevox_status_name(got), brevox_last_error());
    if (!ok) {
      printf("     expected %s (errno %d), errno %d\n", brevox_status_name(k->expected), k->expected_errno,
             brevox_last_errno());
      ++failures;
    }
  }
  /* Cancelling and refusing leave no file behind; the file kept is kept. */
  if (Exists(In("big.txt.bvx")) || Exists(In("missing.bvx"))) {
    printf("FAIL an output was left behind\n");
    ++failures;
  }
  {
    FILE* f = fopen(In("a.txt.bvx"), "rb");
    char kept[8] = {0};
    if (f == NULL || fread(kept, 1, sizeof kept, f) != 4 || strcmp(kept, "keep") != 0) {
      printf("FAIL the existing output was not kept\n");
      ++failures;
    }
    if (f != NULL) fclose(f);
  }
  remove(In("a.txt"));
  remove(In("a.txt.bvx"));
  remove(In("self"));
  remove(In("big.txt"));
  rmdir(dir);
  return failures;
}
