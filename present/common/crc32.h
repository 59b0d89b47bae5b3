// The CRC-32 of zip and PNG (reflected polynomial 0xEDB88320), our own so
// that every build of the program, with or without zlib, names a frame by
// the same number.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues `crc` (0 to start) over the bytes, as zlib's crc32() does, so a
// checksum can be built from several pieces in turn.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);
// The same by tables alone, on any processor; Crc32 uses the processor's
// carry-less multiply when it has one.
uint32_t Crc32Portable(uint32_t crc, const uint8_t* data, size_t size);
