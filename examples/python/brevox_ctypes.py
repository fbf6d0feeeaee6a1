#!/usr/bin/env python3
"""Compresses and decompresses bytes with libbrevox through ctypes.

Usage: brevox_ctypes.py [path/to/libbrevox.so.0]
"""
import ctypes
import ctypes.util
import sys


class Header(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char * 768), ("size", ctypes.c_uint32), ("dos_time", ctypes.c_uint32),
                ("time", ctypes.c_int64), ("flags", ctypes.c_uint8), ("scrambled", ctypes.c_int)]


def load(path=None):
    lib = ctypes.CDLL(path or ctypes.util.find_library("brevox") or "libbrevox.so.0")
    lib.brevox_version.restype = ctypes.c_char_p
    lib.brevox_last_error.restype = ctypes.c_char_p
    lib.brevox_status_name.restype = ctypes.c_char_p
    lib.brevox_cctx_create.restype = ctypes.c_void_p
    lib.brevox_dctx_create.restype = ctypes.c_void_p
    lib.brevox_cctx_free.argtypes = [ctypes.c_void_p]
    lib.brevox_dctx_free.argtypes = [ctypes.c_void_p]
    lib.brevox_cctx_set_password.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.brevox_dctx_set_password.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.brevox_compress_bound.restype = ctypes.c_size_t
    lib.brevox_compress_bound.argtypes = [ctypes.c_uint64]
    size_p = ctypes.POINTER(ctypes.c_size_t)
    lib.brevox_compress_memory.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                           ctypes.c_int64, ctypes.c_void_p, ctypes.c_size_t, size_p]
    lib.brevox_decompress_memory.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p,
                                             ctypes.c_size_t, size_p, ctypes.POINTER(Header)]
    lib.brevox_read_header.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(Header)]
    return lib


class BrevoxError(Exception):
    def __init__(self, lib, status):
        self.status = status
        super().__init__("%s: %s" % (lib.brevox_status_name(status).decode(), lib.brevox_last_error().decode()))


def compress(lib, data, name, time, password=None):
    c = lib.brevox_cctx_create()
    try:
        if password is not None:
            lib.brevox_cctx_set_password(c, password.encode())
        out = ctypes.create_string_buffer(lib.brevox_compress_bound(len(data)))
        written = ctypes.c_size_t()
        status = lib.brevox_compress_memory(c, data, len(data), name.encode(), time, out, len(out),
                                            ctypes.byref(written))
        if status != 0:
            raise BrevoxError(lib, status)
        return out.raw[:written.value]
    finally:
        lib.brevox_cctx_free(c)


def decompress(lib, bvx, password=None):
    d = lib.brevox_dctx_create()
    try:
        if password is not None:
            lib.brevox_dctx_set_password(d, password.encode())
        header = Header()
        status = lib.brevox_read_header(d, bvx, len(bvx), ctypes.byref(header))
        if status != 0:
            raise BrevoxError(lib, status)
        out = ctypes.create_string_buffer(header.size)
        written = ctypes.c_size_t()
        status = lib.brevox_decompress_memory(d, bvx, len(bvx), out, len(out), ctypes.byref(written),
                                              ctypes.byref(header))
        if status != 0:
            raise BrevoxError(lib, status)
        return header.name.decode(), out.raw[:written.value]
    finally:
        lib.brevox_dctx_free(d)


def main():
    lib = load(sys.argv[1] if len(sys.argv) > 1 else None)
    data = b"Brevox from Python. " * 50
    packed = compress(lib, data, "example.txt", 1600000000, password="secret")
    name, unpacked = decompress(lib, packed, password="secret")
    assert (name, unpacked) == ("example.txt", data), "round trip failed"
    try:
        decompress(lib, packed, password="wrong")
        raise AssertionError("a wrong password was not refused")
    except BrevoxError as e:
        assert lib.brevox_status_name(e.status) == b"BREVOX_E_WRONG_PASSWORD", e
    print("Python ctypes (libbrevox %s): %s: %d bytes -> %d bytes, round trip ok"
          % (lib.brevox_version().decode(), name, len(data), len(packed)))


if __name__ == "__main__":
    main()
