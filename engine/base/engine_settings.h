// The engine-wide settings the storage layers read: buffer limits, file size
// regime, lock retries and file extensions. TDataEngine owns one instance;
// the engine component publishes them. Defaults are set here.
#pragma once

#include <cstdint>
#include <string>

namespace varnex {

struct TEngineSettings {
  // Buffer cache limits per table file (bytes and buffer counts).
  int32_t max_table_data_buffer_size = 32768;
  int32_t max_table_data_buffer_count = 8192;
  int32_t max_table_index_buffer_size = 65536;
  int32_t max_table_index_buffer_count = 8192;
  int32_t max_table_blob_buffer_size = 32768;
  int32_t max_table_blob_buffer_count = 8192;
  // Once records are inserted into a table opened exclusively and writable,
  // its index cache follows the size of the index file up to this many
  // bytes of pages (never below the limits above): a bulk load inserts keys
  // all over each tree, and a cache that holds the trees turns its page
  // misses into hits. Verify, repair and optimize keep the limits above.
  int32_t exclusive_index_buffer_size = 32 << 20;

  // Off: files up to 4,000,000,000 bytes and 200,000,000 records;
  // on: 128,000,000,000 bytes and 1,000,000,000 records.
  bool large_file_support = false;

  int64_t MaxFileSize() const {
    return large_file_support ? int64_t{128'000'000'000} : int64_t{4'000'000'000};
  }
  int32_t MaxRecordCount() const {
    return large_file_support ? 1'000'000'000 : 200'000'000;
  }

  // Lock-file locks of shared tables: wait between attempts in milliseconds
  // and number of retries after the first attempt.
  uint16_t table_read_lock_wait_time = 3;
  uint16_t table_read_lock_retry_count = 32768;
  uint16_t table_write_lock_wait_time = 3;
  uint16_t table_write_lock_retry_count = 32768;
  uint16_t table_trans_lock_wait_time = 3;
  uint16_t table_trans_lock_retry_count = 32768;

  std::string table_data_extension = ".dat";
  std::string table_index_extension = ".idx";
  std::string table_blob_extension = ".blb";
  std::string table_data_backup_extension = ".dbk";
  std::string table_index_backup_extension = ".ibk";
  std::string table_blob_backup_extension = ".bbk";
  std::string table_data_upgrade_extension = ".dup";
  std::string table_index_upgrade_extension = ".iup";
  std::string table_blob_upgrade_extension = ".bup";

  std::string signature = "VARNEX_SIG";

  // The memory a rebuild of a table's indexes may spend on their sorted keys
  // (repair, optimize), shared among the indexes by the size of their keys;
  // keys beyond an index's share are sorted in runs on disk and merged. With
  // the caches and the rest of a rebuild, a process stays within 64 MiB.
  uint64_t index_sort_memory = uint64_t{48} << 20;
  // Threads that sort the keys of one index (1 keeps every rebuild on the
  // calling thread); the files written are the same either way.
  int32_t index_sort_threads = 2;
};

// The lock settings of a session, used for the record, table and semaphore
// locks in a table's data file.
struct TSessionLockSettings {
  uint8_t lock_retry_count = 15;
  uint16_t lock_wait_time = 100;  // milliseconds
  // On: a record lock does not take the table read lock and change check
  // before it is tried.
  bool strict_change_detection = false;
};

}  // namespace varnex
