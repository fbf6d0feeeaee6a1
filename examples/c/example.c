/* Compresses a text in memory with the C interface, reads the header back,
 * decompresses it, and shows how an error is told by its code. */
#include <brevox.h>

#include <stdio.h>
#include <string.h>

int main(void) {
  static const char text[] = "Brevox from C. Brevox from C. Brevox from C. Brevox from C.";
  unsigned char packed[1024];
  char unpacked[sizeof text];
  size_t packed_size = 0;
  size_t unpacked_size = 0;
  brevox_header header;
  brevox_cctx* c = brevox_cctx_create();
  brevox_dctx* d = brevox_dctx_create();
  brevox_status s = brevox_compress_memory(c, text, sizeof text - 1, "example.txt", 1600000000, packed,
                                           sizeof packed, &packed_size);
  if (s == BREVOX_OK) s = brevox_decompress_memory(d, packed, packed_size, unpacked, sizeof unpacked, &unpacked_size,
                                                   &header);
  if (s != BREVOX_OK) {
    fprintf(stderr, "c example: %s: %s\n", brevox_status_name(s), brevox_last_error());
    return 1;
  }
  /* Not a .bvx file: told apart by its code, not by its text. */
  if (brevox_decompress_memory(d, "plain text", 10, unpacked, sizeof unpacked, &unpacked_size, NULL) !=
      BREVOX_E_NOT_BVX) {
    fprintf(stderr, "c example: plain text was not refused as BREVOX_E_NOT_BVX\n");
    return 1;
  }
  printf("C (libbrevox %s): %s: %u bytes -> %zu bytes, round trip %s\n", brevox_version(), header.name,
         (unsigned)header.size, packed_size,
         header.size == sizeof text - 1 && memcmp(unpacked, text, header.size) == 0 ? "ok" : "FAILED");
  brevox_cctx_free(c);
  brevox_dctx_free(d);
  return 0;
}
