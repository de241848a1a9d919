// TFileRegistry: the process-wide map from file names to TBaseFile objects
// of this process. TDataEngine uses DefaultFileRegistry() (engine_file.h)
// as its registry.
//
// Rules:
//  1. Two lists, physical and memory, each sorted by name and each guarded
//     by its own lock. Names are compared with surrounding blanks trimmed and
//     without regard to (ASCII) case.
//  2. One TBaseFile per registered name: a second open shares its OS handle.
//     While a file has open handles, an exclusive open of it, or any open of
//     it while it is held exclusively, fails with -11013; so do Create,
//     Delete and Rename of it, and Rename onto a registered name.
//  3. Physical files are registered from their first open until their last
//     handle closes. Memory files stay registered (with their contents)
//     until deleted, unless temporary. Temporary files are deleted when
//     their last handle closes.
//  4. A failed open or create leaves nothing registered.
//  5. Results are 0 or a handle id on success, the negated engine error
//     code on failure; nothing raises.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/critical_section.h"

namespace varnex {

class TBaseFile;

class TFileRegistry {
 public:
  TFileRegistry();
  ~TFileRegistry();
  TFileRegistry(const TFileRegistry&) = delete;
  TFileRegistry& operator=(const TFileRegistry&) = delete;

  // read_only: in, the requested mode; out, how the file was opened.
  int32_t Open(const std::string& name, bool in_memory, bool hidden, bool temporary, bool exclusive,
               bool& read_only, bool& read_only_by_attribute, TBaseFile*& file);
  int32_t Create(const std::string& name, bool in_memory, bool hidden, bool temporary,
                 TBaseFile*& file);
  int32_t Close(TBaseFile* file, bool in_memory, int32_t handle);
  int32_t Delete(const std::string& name, bool in_memory);
  int32_t Rename(const std::string& old_name, bool in_memory, const std::string& new_name);
  // True if registered; for physical names also if the file exists on disk.
  bool Exists(const std::string& name, bool in_memory);
  // directory (trimmed, '/' appended if missing) + the first five digits of
  // the current thread id + a counter from 0 + extension; the counter rises
  // until Exists is false.
  std::string UniqueTemporaryName(const std::string& directory, const std::string& extension,
                                  bool in_memory = false);

  // The registered file of a name, or nullptr.
  TBaseFile* Find(const std::string& name, bool in_memory);
  int32_t Count(bool in_memory);

  // Name comparison of the registry: trimmed, case-insensitive; <0, 0, >0.
  static int CompareNames(const std::string& a, const std::string& b);
  static std::string TrimName(const std::string& name);

 private:
  struct TList {
    platform::TCriticalSection lock;
    std::vector<std::unique_ptr<TBaseFile>> files;  // sorted by name
  };
  TList& ListFor(bool in_memory) { return in_memory ? memory_ : physical_; }
  static size_t LowerBound(const TList& list, const std::string& name);
  static TBaseFile* FindIn(const TList& list, const std::string& name);
  static void Insert(TList& list, std::unique_ptr<TBaseFile> file);
  static std::unique_ptr<TBaseFile> Remove(TList& list, const TBaseFile* file);

  TList physical_;
  TList memory_;
};

}  // namespace varnex
