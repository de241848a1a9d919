// zlib compression of BLOB values whose field carries a compression level.
//
//  1. The stored bytes of a compressed value are one zlib stream made at the
//     field's level (1-9); its length is the total size in the first block.
//  2. The uncompressed length is not stored: decompression grows its output
//     until the stream ends, and a stream that does not end exactly at the
//     last stored byte is a failure.
//  3. Failures raise 15001 (compress) and 15002 (uncompress) naming the table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace varnex {

std::vector<uint8_t> CompressBlob(std::span<const uint8_t> contents, int level,
                                  const std::string& table);

std::vector<uint8_t> UncompressBlob(std::span<const uint8_t> stored, const std::string& table);

}  // namespace varnex
