// Shared fixture of the BLOB file tests: a BLOB file with 512-byte blocks in
// a fresh directory, helpers to reopen it and to look at or damage its bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "blob_test_owner.h"
#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/blob/blob_file.h"
#include "engine/blob/block_header.h"
#include "support/temp_dir.h"

namespace varnex::testing {

inline constexpr int32_t kTestBlockSize = 512;

inline uint16_t ErrorCodeRaisedBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const EVARNEXEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

inline std::vector<uint8_t> TestBytes(size_t size, uint8_t seed = 1) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 31 + i / 251);
  return bytes;
}

class BlobFileFixture : public ::testing::Test {
 protected:
  void SetUp() override { Create(); }
  void TearDown() override {
    if (file_ && file_->IsOpen()) file_->Close();
  }

  std::string Path() const { return dir_.File("blobtable.blb"); }

  void Create(int32_t block_size = kTestBlockSize) {
    if (file_ && file_->IsOpen()) file_->Close();
    file_ = std::make_unique<TBlobFile>(owner_, block_size);
    file_->SetFileName(Path());
    file_->CreateFile();
    file_->WriteHeader(true);
  }

  // Writes back everything and closes the file.
  void FlushAndClose() {
    file_->FlushDirty();
    file_->WriteHeader(false);
    file_->Close();
  }

  void Open(int32_t block_size = kTestBlockSize) {
    file_ = std::make_unique<TBlobFile>(owner_, block_size);
    file_->SetFileName(Path());
    file_->Open();
  }

  void Reopen() {
    FlushAndClose();
    Open();
  }

  std::vector<uint8_t> Disk() const { return ReadWholeFile(Path()); }

  TBlockHeader DiskBlockHeader(int32_t block) const {
    const std::vector<uint8_t> bytes = Disk();
    return TBlockHeader::DecodeFrom(&bytes[static_cast<size_t>(BlockOffset(block, kTestBlockSize))]);
  }

  // Rewrites one block header on disk (the file must be closed).
  void PatchBlockHeader(int32_t block, const std::function<void(TBlockHeader&)>& change) {
    std::vector<uint8_t> bytes = Disk();
    uint8_t* at = &bytes[static_cast<size_t>(BlockOffset(block, kTestBlockSize))];
    TBlockHeader header = TBlockHeader::DecodeFrom(at);
    change(header);
    header.EncodeTo(at);
    WriteWholeFile(Path(), bytes);
  }

  // Stores a value as a new one (or over `reference`) under blob_id.
  TBlobReference Write(const std::vector<uint8_t>& value, int32_t blob_id,
                       TBlobReference reference = {}, uint8_t compression = 0) {
    TBlobBuffer buffer(nullptr, TBlobRecordIdentity{1, 1}, 1, compression,
                       TBlobOpenMode::kReadWrite);
    buffer.SetReference(reference);
    buffer.SetValue(value);
    file_->WriteBlob(nullptr, buffer, blob_id);
    EXPECT_FALSE(buffer.Modified());
    return buffer.Reference();
  }

  std::vector<uint8_t> Read(TBlobReference reference, uint8_t compression = 0) {
    TBlobBuffer buffer(nullptr, TBlobRecordIdentity{1, 1}, 1, compression, TBlobOpenMode::kRead);
    buffer.SetReference(reference);
    file_->ReadBlob(nullptr, buffer);
    return buffer.Value();
  }

  // Blocks on the free chain, head first.
  std::vector<int32_t> FreeChain() {
    std::vector<int32_t> chain;
    for (int32_t n = file_->FreeHead(); n != 0 && chain.size() <= 64;) {
      chain.push_back(n);
      TPinnedBlock block;
      EXPECT_TRUE(file_->GetBlock(nullptr, n, block));
      n = block->Next();
    }
    return chain;
  }

  TTempDir dir_;
  TBlobTestOwner owner_;
  std::unique_ptr<TBlobFile> file_;
};

}  // namespace varnex::testing
