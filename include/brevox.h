/*
 * brevox.h: the Brevox library's C interface. Reads and writes .bvx
 * compressed files between files, memory, callbacks and push/pull streams.
 *
 * The same header serves C (C99 or later), C++ (also built with
 * -fno-exceptions) and foreign-function callers such as Python's ctypes:
 * only plain types, opaque contexts and status codes cross it. No C++
 * exception ever leaves a function declared here; callbacks that the
 * caller passes in must not throw either (a C++ caller catches in its
 * callback and returns failure; <brevox/brevox.h> does that for its
 * streams and rethrows after the call).
 *
 * ERRORS. Every call that can fail returns a brevox_status: BREVOX_OK (0)
 * or one of the BREVOX_E_* codes below, stable across versions of this
 * SONAME. The text of the calling thread's last failure, which names the
 * file or stream ("Cannot open /x/y: Permission denied"), comes from
 * brevox_last_error(), the system's errno of a BREVOX_E_IO failure from
 * brevox_last_errno(); brevox_status_text() gives a code's fixed text.
 *
 * THREADS. Every function may be called from any thread. A context
 * (brevox_cctx, brevox_dctx) is used by one thread at a time: two threads
 * that share one must take turns (a lock of their own); different
 * contexts work in parallel without limit. Functions without a context
 * share no state. The last-error text is per thread. Callbacks run on the
 * calling thread, never at the same time as each other.
 *
 * SAFE WRITING. The *_file calls never write their output in place: they
 * write a temporary file beside it (".brevox-*.tmp") and give it the
 * output's name only when it is complete and on disk, so a failure, a
 * cancel or a closed program leaves the old file (or nothing) there. The
 * library sets no signal handlers: a process killed during a call may
 * leave that temporary file behind, which a later bvx or brevox run
 * writing into that folder removes once it is a day old.
 *
 * TEXT. Names and passwords are UTF-8. A .bvx file holds them as bytes of
 * a legacy 8-bit code page: Windows-1252 by default (the system's ANSI
 * code page on Windows), or the code page the environment variable
 * BREVOX_CODEPAGE names (read once, when the library first needs it), or
 * the one a context is given (brevox_cctx_set_code_page). A name is stored
 * in the code page when it has a byte for every character, otherwise in
 * UTF-8; stored names come back as UTF-8 (bytes the code page has no
 * character for come back as they are). A password scrambles as its bytes
 * in the code page; bytes that are not UTF-8 are taken as code-page bytes
 * already. Reading a scrambled file also tries the UTF-8 bytes of a
 * password beyond ASCII, the key earlier versions scrambled with.
 *
 * LIMITS. A .bvx file holds one original of 1 to 4294967295 bytes
 * (4 GiB - 1) and a name of at most 255 stored bytes; an empty original
 * cannot be stored.
 */
#ifndef BREVOX_H
#define BREVOX_H

#include <stddef.h>
#include <stdint.h>

/* The version of this header; brevox_version() tells that of the library
 * actually loaded. Compatible within one major version from 1 on; while
 * the major version is 0, only within one minor version. */
#define BREVOX_VERSION_MAJOR 0
#define BREVOX_VERSION_MINOR 1
#define BREVOX_VERSION_PATCH 0
#define BREVOX_VERSION_STRING "0.1.0"
#define BREVOX_VERSION_NUMBER (BREVOX_VERSION_MAJOR * 10000 + BREVOX_VERSION_MINOR * 100 + BREVOX_VERSION_PATCH)

#if defined(_WIN32)
#define BREVOX_API
#elif defined(__GNUC__)
#define BREVOX_API __attribute__((visibility("default")))
#else
#define BREVOX_API
#endif

#ifdef __cplusplus
#define BREVOX_NOEXCEPT noexcept
extern "C" {
#else
#define BREVOX_NOEXCEPT
#endif

/* --- version ---------------------------------------------------------- */

/* "0.1.0": the loaded library's version. */
BREVOX_API const char* brevox_version(void) BREVOX_NOEXCEPT;
/* The same as BREVOX_VERSION_NUMBER computes it (major * 10000 + ...). */
BREVOX_API unsigned brevox_version_number(void) BREVOX_NOEXCEPT;

/* --- errors ----------------------------------------------------------- */

typedef enum brevox_status {
  BREVOX_OK = 0,
  BREVOX_E_NOT_BVX = 1,           /* not a .bvx file: it does not start with "Br" */
  BREVOX_E_PASSWORD_REQUIRED = 2, /* the file is scrambled and no password was given */
  BREVOX_E_WRONG_PASSWORD = 3,    /* scrambled, and its first block fails its check value with the
                                     password given (a damaged first block looks the same) */
  BREVOX_E_DAMAGED = 4,           /* the file cannot be what a writer produced: cut short, a record out
                                     of range, a block that does not decode */
  BREVOX_E_CHECK_FAILED = 5,      /* a check value does not match: the first block of a file that is
                                     not scrambled, or the hash of the whole original */
  BREVOX_E_IO = 6,                /* a file operation failed; brevox_last_errno() tells why */
  BREVOX_E_TOO_LARGE = 7,         /* an original of 4 GiB or more: the format's size field has 32 bits */
  BREVOX_E_TARGET_EXISTS = 8,     /* the output is there and may not be replaced (replace off, or a file
                                     that appeared or changed there during the call) */
  BREVOX_E_EMPTY = 9,             /* an empty original: a .bvx file holds at least one byte */
  BREVOX_E_BAD_NAME = 10,         /* a name that cannot be stored (not a plain file name, over 255
                                     bytes), or a stored name that cannot be a file name here */
  BREVOX_E_BAD_PASSWORD = 11,     /* a password that cannot scramble: empty, a character without a byte
                                     in the code page, or a length that is a multiple of 256 */
  BREVOX_E_BAD_CODE_PAGE = 12,    /* a code page the system cannot convert, or one that changes ASCII */
  BREVOX_E_NOT_REPLACEABLE = 13,  /* the output would replace the input itself, a folder, a device, a
                                     FIFO or a socket */
  BREVOX_E_CHANGED = 14,          /* the input changed while it was read, or held another size than the
                                     one given */
  BREVOX_E_CANCELLED = 15,        /* the progress callback asked to stop */
  BREVOX_E_CALLBACK = 16,         /* a read, write or patch callback reported failure */
  BREVOX_E_BUFFER_TOO_SMALL = 17, /* the output does not fit the caller's buffer */
  BREVOX_E_INVALID_ARGUMENT = 18, /* a null pointer, a level out of range, a call out of order */
  BREVOX_E_NO_MEMORY = 19,
  BREVOX_E_INTERNAL = 20 /* a fault in the library itself */
} brevox_status;

/* The fixed text of a code: "not a Brevox file", "wrong password", ... */
BREVOX_API const char* brevox_status_text(brevox_status status) BREVOX_NOEXCEPT;
/* The code's name, "BREVOX_E_NOT_BVX"; "BREVOX_E_UNKNOWN" for any other value. */
BREVOX_API const char* brevox_status_name(brevox_status status) BREVOX_NOEXCEPT;
/* The message of the calling thread's last failed call, naming the file or
 * stream ("" before any failure). Valid until that thread's next call into
 * the library. */
BREVOX_API const char* brevox_last_error(void) BREVOX_NOEXCEPT;
/* The errno of the calling thread's last failure when it was BREVOX_E_IO
 * (or a refusal with a system reason), else 0. */
BREVOX_API int brevox_last_errno(void) BREVOX_NOEXCEPT;

/* --- what a .bvx file stores about its original ------------------------ */

/* The longest name in UTF-8, with its terminator: 255 stored bytes of three
 * UTF-8 bytes each at most. */
#define BREVOX_NAME_CAPACITY 768

typedef struct brevox_header {
  char name[BREVOX_NAME_CAPACITY]; /* the original's name, without folder, UTF-8, NUL-terminated */
  uint32_t size;                   /* the original's size in bytes */
  uint32_t dos_time;               /* its last-write time as stored: a FAT date-time in the local
                                      time of the machine that wrote the file */
  int64_t time;                    /* that date-time read in this process's time zone (TZ), in
                                      seconds since 1970 */
  uint8_t flags;                   /* the flags byte; bit 0: scrambled */
  int scrambled;                   /* 1 when the blocks are scrambled with a password */
} brevox_header;

/* Progress of a call: `done` bytes of the original so far out of `total`
 * (0 while the total is not known: an input of unknown size). Called after
 * every block (8703 bytes); `done` never decreases, and the last call has
 * done == total (an input of unknown size gets one more call at its end
 * for that). Return 0 to go on, anything else to stop: the call then
 * fails with BREVOX_E_CANCELLED and leaves no output file behind. */
typedef int (*brevox_progress_fn)(void* user, uint64_t done, uint64_t total);

/* Reads up to `capacity` bytes into `buffer` and stores how many in
 * `*got`: 0 only at the end of the input. Returns 0, or nonzero on failure
 * (the call then fails with BREVOX_E_CALLBACK). */
typedef int (*brevox_read_fn)(void* user, void* buffer, size_t capacity, size_t* got);
/* Writes all `size` bytes. Returns 0, or nonzero on failure
 * (BREVOX_E_CALLBACK). */
typedef int (*brevox_write_fn)(void* user, const void* data, size_t size);
/* Writes `size` bytes at `offset` from the start of this output, over bytes
 * written before, and leaves the output where it was (seek back to its
 * end). Returns 0, or nonzero on failure (BREVOX_E_CALLBACK). */
typedef int (*brevox_patch_fn)(void* user, uint64_t offset, const void* data, size_t size);

/* Where compressed or decompressed bytes go. `patch` may be NULL (a pipe,
 * a socket): an output of unknown size is then held back, as the writing
 * functions below explain. */
typedef struct brevox_output {
  brevox_write_fn write;
  brevox_patch_fn patch;
  void* user;
} brevox_output;

/* The size to give for an input whose size is not known in advance. */
#define BREVOX_SIZE_UNKNOWN UINT64_MAX

/* --- compression -------------------------------------------------------- */

/* A compression context: the settings below, and the encoder's tables,
 * which stay allocated from call to call, so that many small inputs cost
 * no set-up each (nothing larger than what the last input touched is
 * cleared per call). One thread at a time (see THREADS). */
typedef struct brevox_cctx brevox_cctx;

/* A context with the default settings: level 6, not scrambled, content
 * check on, one thread, the default code page, no progress callback,
 * outputs replaced. NULL when out of memory. */
BREVOX_API brevox_cctx* brevox_cctx_create(void) BREVOX_NOEXCEPT;
/* Frees the context (NULL is allowed); a stream still open is abandoned as
 * brevox_compress_abort does. */
BREVOX_API void brevox_cctx_free(brevox_cctx* cctx) BREVOX_NOEXCEPT;

/* The settings apply to the calls that follow; changing one while a stream
 * is open fails with BREVOX_E_INVALID_ARGUMENT. */

/* Compression level as gzip numbers them: 1 (fastest) to 9 (smallest), 0 for
 * the default, 6. Levels 4 to 8 write the format's own choice of matches,
 * the bytes every earlier version wrote; every level's files are read by
 * every reader of the format. BREVOX_E_INVALID_ARGUMENT for others. */
BREVOX_API brevox_status brevox_cctx_set_level(brevox_cctx* cctx, int level) BREVOX_NOEXCEPT;
/* Scrambles the blocks with `password` (UTF-8; see TEXT); NULL for none.
 * The password is checked when a call starts (BREVOX_E_BAD_PASSWORD). */
BREVOX_API brevox_status brevox_cctx_set_password(brevox_cctx* cctx, const char* password) BREVOX_NOEXCEPT;
/* The same for a password given as `size` bytes (which may hold a NUL). */
BREVOX_API brevox_status brevox_cctx_set_password_bytes(brevox_cctx* cctx, const void* password,
                                                        size_t size) BREVOX_NOEXCEPT;
/* 1 (default): the file ends with a hash of the whole original, which
 * readers that know it check and older readers skip, so that damage
 * anywhere is found. 0: the file holds exactly what the oldest readers
 * wrote, where only the first block is checked. */
BREVOX_API brevox_status brevox_cctx_set_content_check(brevox_cctx* cctx, int on) BREVOX_NOEXCEPT;
/* Threads for one input of 1 MB or more (or of unknown size) at levels 4
 * to 8: 1 (default) the calling thread only, 0 one per core, n up to n
 * (never more than the cores). The output is the same for every number.
 * The push stream (brevox_compress_begin) always runs on the calling
 * thread. */
BREVOX_API brevox_status brevox_cctx_set_threads(brevox_cctx* cctx, unsigned threads) BREVOX_NOEXCEPT;
/* The code page names and passwords are stored in: an iconv name such as
 * "CP1251" (Windows also takes plain numbers); NULL or "" for the default
 * (see TEXT). BREVOX_E_BAD_CODE_PAGE when the system cannot use it. */
BREVOX_API brevox_status brevox_cctx_set_code_page(brevox_cctx* cctx, const char* code_page) BREVOX_NOEXCEPT;
/* The progress callback of the calls that follow (NULL: none). */
BREVOX_API brevox_status brevox_cctx_set_progress(brevox_cctx* cctx, brevox_progress_fn progress,
                                                  void* user) BREVOX_NOEXCEPT;
/* 1 (default): brevox_compress_file replaces a file or link at its output
 * path. 0: it fails with BREVOX_E_TARGET_EXISTS when anything is there. */
BREVOX_API brevox_status brevox_cctx_set_replace(brevox_cctx* cctx, int replace) BREVOX_NOEXCEPT;

/* Compresses the file `input` into the file `output` (safe writing),
 * storing the input's name (without folder) and last-write time; the output
 * gets the input's permission bits and, where permitted, owner and group.
 * The output never replaces the input itself, a device, a FIFO or a socket
 * (BREVOX_E_NOT_REPLACEABLE), nor a folder (BREVOX_E_IO), nor a file that appears or changes
 * there during the call (BREVOX_E_TARGET_EXISTS). An input written to
 * while it is read gives BREVOX_E_CHANGED and no output. `header` (may be
 * NULL) receives what was stored. Errors: BREVOX_E_IO, _EMPTY, _TOO_LARGE,
 * _BAD_NAME, _BAD_PASSWORD, _CANCELLED and those just named. */
BREVOX_API brevox_status brevox_compress_file(brevox_cctx* cctx, const char* input, const char* output,
                                              brevox_header* header) BREVOX_NOEXCEPT;

/* The largest .bvx of an original of `size` bytes with any name and
 * settings: about 3.5 times the size (a block that no code shrinks grows),
 * which real data never approaches. 0 when it would not fit a size_t. */
BREVOX_API size_t brevox_compress_bound(uint64_t size) BREVOX_NOEXCEPT;

/* Compresses `size` bytes at `data` into `dst` (room for `capacity` bytes;
 * brevox_compress_bound(size) always suffices), storing `name` (UTF-8, a
 * plain file name) and `time` (seconds since 1970) as the original's;
 * `*written` receives the length. Errors: BREVOX_E_EMPTY, _TOO_LARGE,
 * _BAD_NAME, _BAD_PASSWORD, _BUFFER_TOO_SMALL (nothing useful is left in
 * dst), _CANCELLED. */
BREVOX_API brevox_status brevox_compress_memory(brevox_cctx* cctx, const void* data, size_t size, const char* name,
                                                int64_t time, void* dst, size_t capacity,
                                                size_t* written) BREVOX_NOEXCEPT;

/* Compresses what `read` delivers, to its end, into `output`. `size` is the
 * input's size when known, which the input must then hold exactly
 * (BREVOX_E_CHANGED otherwise), or BREVOX_SIZE_UNKNOWN. The format stores
 * the size before the data, so with an unknown size:
 * - an output with a `patch` callback gets the header at once with a size
 *   of 0 (which no reader accepts), and the size is patched in at the end;
 * - an output without one gets nothing until the input ends: the
 *   compressed blocks (smaller than the input, as a rule) are held in
 *   memory up to 8 MiB, the rest in a temporary file that nobody else sees
 *   (in TMPDIR, or the system's temporary folder), gone when the call
 *   returns; then the whole file is written.
 * An input that passes 4294967295 bytes fails at once with
 * BREVOX_E_TOO_LARGE. */
BREVOX_API brevox_status brevox_compress_from(brevox_cctx* cctx, brevox_read_fn read, void* read_user, uint64_t size,
                                              const char* name, int64_t time,
                                              const brevox_output* output) BREVOX_NOEXCEPT;

/* The push stream: begin, write the input in pieces of any size, end.
 * The output is byte for byte what brevox_compress_memory writes for the
 * same bytes, whatever the pieces. `size` is as for brevox_compress_from
 * (BREVOX_SIZE_UNKNOWN: the output is patched or held back as explained
 * there). One stream per context at a time; the stream runs on the calling
 * thread. */
BREVOX_API brevox_status brevox_compress_begin(brevox_cctx* cctx, const brevox_output* output, const char* name,
                                               int64_t time, uint64_t size) BREVOX_NOEXCEPT;
/* The same into the file at `path` (safe writing: it appears only on
 * brevox_compress_end; replaced or not by brevox_cctx_set_replace). */
BREVOX_API brevox_status brevox_compress_begin_file(brevox_cctx* cctx, const char* path, const char* name, int64_t time,
                                                    uint64_t size) BREVOX_NOEXCEPT;
/* Takes the next `size` bytes of the input. An error ends the stream (as
 * brevox_compress_abort does); later calls give BREVOX_E_INVALID_ARGUMENT
 * until the next begin. */
BREVOX_API brevox_status brevox_compress_write(brevox_cctx* cctx, const void* data, size_t size) BREVOX_NOEXCEPT;
/* Completes the file: the last block, the content check, the size (patched
 * or the held file written), and a file output takes its name. The stream
 * is over either way. BREVOX_E_EMPTY when nothing was written. */
BREVOX_API brevox_status brevox_compress_end(brevox_cctx* cctx) BREVOX_NOEXCEPT;
/* Abandons the stream: a file output is removed, a held output dropped;
 * what a patching output was given stays as it is (an unfinished file that
 * no reader accepts). Does nothing without a stream. */
BREVOX_API void brevox_compress_abort(brevox_cctx* cctx) BREVOX_NOEXCEPT;

/* --- decompression -------------------------------------------------------- */

/* A decompression context: the settings below and the decoder's tables.
 * One thread at a time (see THREADS). */
typedef struct brevox_dctx brevox_dctx;

/* A context with no password, the default code page, no progress callback,
 * outputs replaced. NULL when out of memory. */
BREVOX_API brevox_dctx* brevox_dctx_create(void) BREVOX_NOEXCEPT;
BREVOX_API void brevox_dctx_free(brevox_dctx* dctx) BREVOX_NOEXCEPT;
/* The password for scrambled files (UTF-8, see TEXT); NULL for none. */
BREVOX_API brevox_status brevox_dctx_set_password(brevox_dctx* dctx, const char* password) BREVOX_NOEXCEPT;
BREVOX_API brevox_status brevox_dctx_set_password_bytes(brevox_dctx* dctx, const void* password,
                                                        size_t size) BREVOX_NOEXCEPT;
/* As brevox_cctx_set_code_page: how stored names and passwords are read. */
BREVOX_API brevox_status brevox_dctx_set_code_page(brevox_dctx* dctx, const char* code_page) BREVOX_NOEXCEPT;
BREVOX_API brevox_status brevox_dctx_set_progress(brevox_dctx* dctx, brevox_progress_fn progress,
                                                  void* user) BREVOX_NOEXCEPT;
/* As brevox_cctx_set_replace, for brevox_decompress_file. */
BREVOX_API brevox_status brevox_dctx_set_replace(brevox_dctx* dctx, int replace) BREVOX_NOEXCEPT;

/* Every decompressing call checks the first block against its check
 * value before it writes anything (BREVOX_E_WRONG_PASSWORD for a scrambled
 * file, _CHECK_FAILED for another), and a file that ends with a content
 * check against the hash of the whole original (_CHECK_FAILED). Damage
 * later in a file gives BREVOX_E_DAMAGED (or _CHECK_FAILED) after the
 * bytes before it were delivered: callers that want all or nothing use
 * brevox_decompress_file or brevox_decompress_memory. */

/* Recreates the original of the .bvx file `input` at `output` (safe
 * writing) with its stored time, and the input's permission bits. Refuses
 * as brevox_compress_file does. A file whose stored time lies more than a
 * day in the future (no file can have had it; it would pass for newer than
 * any other) replaces nothing that stands at `output`
 * (BREVOX_E_TARGET_EXISTS: "... claims a time in the future ...").
 * `header` may be NULL. */
BREVOX_API brevox_status brevox_decompress_file(brevox_dctx* dctx, const char* input, const char* output,
                                                brevox_header* header) BREVOX_NOEXCEPT;
/* Decompresses the .bvx file held in `size` bytes at `bvx` into `dst` (room
 * for `capacity` bytes; the stored size, which brevox_read_header tells,
 * suffices for a sound file); `*written` receives the length. */
BREVOX_API brevox_status brevox_decompress_memory(brevox_dctx* dctx, const void* bvx, size_t size, void* dst,
                                                  size_t capacity, size_t* written,
                                                  brevox_header* header) BREVOX_NOEXCEPT;
/* Decompresses what `read` delivers into `output` (whose patch callback is
 * not used), block by block. */
BREVOX_API brevox_status brevox_decompress_from(brevox_dctx* dctx, brevox_read_fn read, void* read_user,
                                                const brevox_output* output, brevox_header* header) BREVOX_NOEXCEPT;

/* The push/pull stream, as zlib's inflate and zstd's ZSTD_decompressStream:
 * each call takes what it can of in->src[in->pos .. in->size) and writes
 * what it can to out->dst[out->pos .. out->size), advancing both positions.
 * It returns BREVOX_OK when it needs more input or more room (call again
 * with more), or an error, which ends the stream (the next call starts a
 * new file). `end_of_input` is 1
 * once `in` holds the last bytes of the file: a file without a content
 * check ends only there. brevox_decompress_finished tells when the whole
 * original has been written out; further input is then BREVOX_E_DAMAGED
 * ("data follows the end of the file"). brevox_decompress_reset starts the
 * next file. The stream calls no progress callback. */
typedef struct brevox_in_buffer {
  const void* src;
  size_t size;
  size_t pos;
} brevox_in_buffer;
typedef struct brevox_out_buffer {
  void* dst;
  size_t size;
  size_t pos;
} brevox_out_buffer;
BREVOX_API brevox_status brevox_decompress_stream(brevox_dctx* dctx, brevox_out_buffer* out, brevox_in_buffer* in,
                                                  int end_of_input) BREVOX_NOEXCEPT;
/* 1 when the stream's file is complete and all of it written out, else 0. */
BREVOX_API int brevox_decompress_finished(const brevox_dctx* dctx) BREVOX_NOEXCEPT;
/* The stream's header once it has been read, else BREVOX_E_INVALID_ARGUMENT. */
BREVOX_API brevox_status brevox_decompress_header(const brevox_dctx* dctx, brevox_header* header) BREVOX_NOEXCEPT;
/* Forgets the stream (finished or not); the settings stay. */
BREVOX_API void brevox_decompress_reset(brevox_dctx* dctx) BREVOX_NOEXCEPT;

/* --- headers without decoding -------------------------------------------- */

/* The header at the start of the `size` bytes at `bvx` (the first 267 bytes
 * always suffice), read in the code page of `dctx` (NULL: the default).
 * Nothing is decoded or checked beyond the header. */
BREVOX_API brevox_status brevox_read_header(const brevox_dctx* dctx, const void* bvx, size_t size,
                                            brevox_header* header) BREVOX_NOEXCEPT;
BREVOX_API brevox_status brevox_read_file_header(const brevox_dctx* dctx, const char* path,
                                                 brevox_header* header) BREVOX_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* BREVOX_H */
