// TFaultFileSystem: a TFileSystem wrapper for tests that fails the k-th
// call of the operations that move or keep data (read, write, truncate,
// flush, rename, whole-file copy and swap) with a chosen errno, the way a
// full disk (ENOSPC) or a failing device (EIO) would.
//
//  1. Calls are counted from 1 across all those operations, in the order
//     they happen; every other call is forwarded untouched.
//  2. Exactly one call fails (the k-th); the ones after it succeed, so the
//     code under test can clean up as it would after a passing fault.
//  3. A failing call records the errno as the last error, as the Linux
//     implementation does, and returns that call's failure value.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

#include "engine/platform/file_system.h"
#include "engine/platform/os_errors.h"

namespace varnex::testing {

class TFaultFileSystem : public platform::TForwardingFileSystem {
 public:
  TFaultFileSystem() : TForwardingFileSystem(platform::LinuxFileSystem()) {}

  // Fails call number k (1-based) with err; k = 0 fails nothing.
  void FailCall(int64_t k, int err) {
    fail_at_ = k;
    err_ = err;
    calls_ = 0;
    failed_ = false;
    failed_operation_.clear();
  }
  int64_t Calls() const { return calls_; }
  bool Failed() const { return failed_; }
  // "read", "write", "truncate", "flush", "rename", "copy" or "swap".
  const std::string& FailedOperation() const { return failed_operation_; }

  int64_t Read(platform::TOsHandle h, void* b, int64_t n) override {
    return Fault("read") ? -1 : TForwardingFileSystem::Read(h, b, n);
  }
  int64_t Write(platform::TOsHandle h, const void* b, int64_t n) override {
    return Fault("write") ? -1 : TForwardingFileSystem::Write(h, b, n);
  }
  bool SetEndOfFile(platform::TOsHandle h) override {
    return !Fault("truncate") && TForwardingFileSystem::SetEndOfFile(h);
  }
  bool FlushFile(platform::TOsHandle h) override {
    return !Fault("flush") && TForwardingFileSystem::FlushFile(h);
  }
  bool RenameFile(const std::string& f, const std::string& t) override {
    return !Fault("rename") && TForwardingFileSystem::RenameFile(f, t);
  }
  bool CopyFile(const std::string& f, const std::string& t) override {
    return !Fault("copy") && TForwardingFileSystem::CopyFile(f, t);
  }
  bool ExchangeFiles(const std::string& a, const std::string& b) override {
    return !Fault("swap") && TForwardingFileSystem::ExchangeFiles(a, b);
  }

 private:
  bool Fault(const char* operation) {
    ++calls_;
    if (calls_ != fail_at_) return false;
    failed_ = true;
    failed_operation_ = operation;
    platform::SetLastOsError(platform::OsErrorFromErrno(err_), err_);
    return true;
  }

  int64_t fail_at_ = 0;
  int err_ = EIO;
  int64_t calls_ = 0;
  bool failed_ = false;
  std::string failed_operation_;
};

}  // namespace varnex::testing
