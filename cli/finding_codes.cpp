/*
 * Turns one log line of verify, repair or upgrade into a TFinding by matching it against the
 * template table. ClassifyLine first strips a known repair ending, which sets fixed and removed.
 * It then tries each template's compiled regular expression in table order and takes the first one
 * that matches the whole remaining line. Templates are compiled once, on first use, into regexes
 * whose capture groups line up with the placeholder names, and Store copies each captured group
 * into the field of the same name.
 */
#include "finding_codes.h"

#include <charconv>
#include <regex>

namespace varnex::cli {

namespace {

using K = TLineKind;

// A suffix that repair appends to a line: fixed is what the line reports about the repair, and
// removed names what the fix deleted, or is empty when nothing was deleted.
struct TEnding {
  std::string_view text;
  bool fixed;
  const char* removed;
};

// Longest first, so that ", error fixed" does not cut a longer ending.
constexpr TEnding kEndings[] = {
    {", error fixed and field removed from index", true, "index_field"},
    {", error fixed but physical record deleted", true, "record"},
    {", error fixed and index removed", true, "index"},
    {", error cannot be fixed", false, ""},
    {", starting to fix indexes", true, ""},
    {", error fixed", true, ""},
};

// Placeholders named here capture only a signed decimal integer, so the match cannot accept words
// in their place; every other placeholder captures any text.
bool IsNumberSlot(std::string_view name) {
  return name == "record" || name == "record_id" || name == "field_no" || name == "value";
}

// A template ready for matching. source points into the static vector of LineTemplates, which
// lives for the whole program, and slots lists the placeholder names in the order of the capture
// groups.
struct TCompiled {
  const TLineTemplate* source;
  std::regex pattern;
  std::vector<std::string> slots;
};

// Builds the pattern by copying literal text with regex metacharacters escaped and turning each
// {name} into a capture group. For example "Invalid key size of {value} for index {index}" becomes
// "Invalid key size of (-?[0-9]+) for index (.*)" with slots value and index, and the parentheses
// of "(blank)" are escaped so they match literally.
TCompiled Compile(const TLineTemplate& line_template) {
  static const std::string kSpecial = "\\^$.|?*+()[]{}";
  TCompiled compiled{&line_template, {}, {}};
  std::string pattern;
  const std::string_view text = line_template.text;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '{') {
      const size_t close = text.find('}', at);
      const std::string name(text.substr(at + 1, close - at - 1));
      compiled.slots.push_back(name);
      pattern += IsNumberSlot(name) ? "(-?[0-9]+)" : "(.*)";
      at = close + 1;
      continue;
    }
    if (kSpecial.find(text[at]) != std::string::npos) pattern += '\\';
    pattern += text[at++];
  }
  // optimize makes construction slower for faster matching, which pays off since each pattern is
  // built once and then tried against every log line.
  compiled.pattern = std::regex(pattern, std::regex::ECMAScript | std::regex::optimize);
  return compiled;
}

const std::vector<TCompiled>& CompiledTemplates() {
  // The static local is initialized once, even when several threads classify lines. It keeps the
  // compiled list in template order, and that order decides which template wins.
  static const std::vector<TCompiled> compiled = [] {
    std::vector<TCompiled> all;
    for (const TLineTemplate& t : LineTemplates()) all.push_back(Compile(t));
    return all;
  }();
  return compiled;
}

// A number slot only matches -?[0-9]+, so the parse fails only when the value does not fit in
// int64_t; the field is then left empty rather than holding a wrong number.
std::optional<int64_t> Number(const std::string& text) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The slots table, version, time and text have no field in TFinding and are dropped here; their
// words remain only in the full line kept in text.
void Store(TFinding& finding, const std::string& slot, const std::string& value) {
  if (slot == "record") finding.record_no = Number(value);
  if (slot == "record_id") finding.record_id = Number(value);
  if (slot == "field_no") finding.field_no = Number(value);
  if (slot == "value") finding.value = Number(value);
  if (slot == "index") finding.index = value;
  if (slot == "field") finding.field = value;
  if (slot == "message") finding.message = value;
}

}  // namespace

// Several codes appear twice, once for each wording of the same problem (for example
// unexpected_record_error during verification and during repair), so a code is not unique in this
// table; the vector's order is the matching order.
const std::vector<TLineTemplate>& LineTemplates() {
  static const std::vector<TLineTemplate> templates = {
      // Start and end of a run.
      {"verify_started", K::kFrame, "Verification of table {table} started at {time}"},
      {"verify_completed", K::kFrame, "Verification of table {table} completed at {time}"},
      {"repair_started", K::kFrame, "Repair of table {table} started at {time}"},
      {"repair_completed", K::kFrame, "Repair of table {table} completed at {time}"},
      {"upgrade_started", K::kFrame,
       "Upgrade of table {table} to version {version} started at {time}"},
      {"upgrade_completed", K::kFrame,
       "Upgrade of table {table} to version {version} completed at {time}"},
      // Data file header.
      {"field_name_blank", K::kFinding,
       "Invalid field name (blank) for field # {field_no} in table header"},
      {"field_name_first_character", K::kFinding,
       "Invalid field name (first character) for field {field} in table header"},
      {"field_name_too_long", K::kFinding,
       "Invalid field name (too long) for field {field} in table header"},
      {"field_name_duplicate", K::kFinding,
       "Invalid field name (duplicate) for field {field} in table header"},
      {"field_type_unknown", K::kFinding,
       "Invalid field data type (Unknown) for field {field}' in table header"},
      {"field_type_unknown", K::kFinding,
       "Invalid field data type (Unknown) for field {field} in table header"},
      {"field_length_invalid", K::kFinding,
       "Invalid field length for field {field} in table header ({value})"},
      {"field_length_invalid", K::kFinding,
       "Invalid field length for field {field} in table header"},
      {"default_value_invalid", K::kFinding,
       "Invalid default value for field {field} in table header"},
      {"minimum_value_invalid", K::kFinding,
       "Invalid minimum value for field {field} in table header"},
      {"maximum_value_invalid", K::kFinding,
       "Invalid maximum value for field {field} in table header"},
      {"field_decimals_invalid", K::kFinding,
       "Invalid field decimals for field {field} in table header"},
      {"field_compression_invalid", K::kFinding,
       "Invalid field compression for field {field} in table header"},
      {"field_offset_invalid", K::kFinding,
       "Invalid field offset for field {field} in table header"},
      {"field_number_invalid", K::kFinding,
       "Invalid field number for field {field} in table header"},
      {"record_length_invalid", K::kFinding, "Invalid physical record length in table header"},
      {"records_not_aligned", K::kFinding,
       "Physical records not aligned on even record size boundaries"},
      {"physical_record_count_invalid", K::kFinding, "Physical record count not correct"},
      {"free_record_pointer_invalid", K::kFinding, "Invalid next free record pointer"},
      {"blob_field_count_invalid", K::kFinding, "Invalid BLOB field count in table header"},
      {"blob_block_size_invalid", K::kFinding, "Invalid BLOB block size in table header"},
      {"index_page_size_invalid", K::kFinding, "Invalid index page size in table header"},
      // Index file header.
      {"free_index_page_pointer_invalid", K::kFinding, "Invalid free index page pointer"},
      {"index_name_too_long", K::kFinding, "Invalid index name (too long) for index {index}"},
      {"index_name_invalid", K::kFinding, "Invalid index name for index {index}"},
      {"index_name_duplicate", K::kFinding, "Duplicate index name for index {index}"},
      {"primary_index_invalid", K::kFinding, "Invalid primary index definition"},
      {"index_field_number_invalid", K::kFinding, "Invalid field number {value} in index {index}"},
      {"key_size_invalid", K::kFinding, "Invalid key size of {value} for index {index}"},
      {"key_field_count_invalid", K::kFinding,
       "Invalid key field count of {value} for index {index}"},
      {"index_count_invalid", K::kFinding, "Invalid index count of {value} in index header"},
      {"root_page_pointer_invalid", K::kFinding, "Invalid root page pointer for index {index}"},
      {"data_root_page_pointer_invalid", K::kFinding,
       "Invalid data root page pointer for index {index}"},
      {"text_index_definition_invalid", K::kFinding, "Invalid index definition for index {index}"},
      {"text_parameters_invalid", K::kFinding,
       "Invalid or corrupt text indexing parameters in index"},
      // BLOB file header.
      {"blob_blocks_not_aligned", K::kFinding,
       "BLOB blocks not aligned on even block size boundaries"},
      {"blob_block_count_invalid", K::kFinding, "Physical BLOB block count not correct"},
      {"free_blob_block_pointer_invalid", K::kFinding, "Invalid free BLOB block pointer in header"},
      // Records and their BLOBs.
      {"checksum_invalid", K::kFinding,
       "Checksum for logical record # {record} (logical record ID of {record_id}) is invalid and "
       "the data is most likely corrupted"},
      {"record_id_invalid", K::kFinding,
       "Logical record ID {record_id} for physical record # {record} is invalid"},
      {"blob_offset_into_file_invalid", K::kFinding,
       "Invalid BLOB offset into BLOB file for physical record # {record}"},
      {"blob_offset_in_file_invalid", K::kFinding,
       "Invalid BLOB offset in BLOB file for physical record # {record}"},
      {"blob_size_mismatch", K::kFinding,
       "BLOB size mismatch in BLOB file for physical record # {record}"},
      {"blob_block_size_invalid", K::kFinding,
       "Invalid block size in BLOB file for physical record # {record}"},
      {"blob_intra_block_pointer_invalid", K::kFinding,
       "Invalid intra-block pointer in BLOB file for physical record # {record}"},
      {"blob_intra_block_pointer_recursive", K::kFinding,
       "Recursive intra-block pointer in BLOB file for physical record # {record}"},
      {"unexpected_record_error", K::kFinding,
       "Unexpected error '{message}' during verification for physical record # {record}, "
       "continuing with verification"},
      {"unexpected_record_error", K::kFinding,
       "Unexpected error '{message}' during repair for physical record # {record}, continuing "
       "with repair"},
      // Indexes.
      {"indexes_invalid", K::kFinding, "Indexes do not match record data and are invalid"},
      {"indexes_fixed", K::kNote, "Invalid indexes fixed"},
      {"free_blob_chain_invalid", K::kFinding, "Free BLOB block chain is invalid"},
      {"index_keys_rebuild_error", K::kFinding,
       "Error rebuilding index keys for physical record # {record}"},
      {"unexpected_rebuild_error", K::kFinding,
       "Unexpected error '{message}' during rebuild of index keys for physical record # "
       "{record}, continuing with repair"},
      // Counters.
      {"next_record_id_invalid", K::kFinding, "Invalid next available record ID of {value}"},
      {"next_auto_increment_invalid", K::kFinding,
       "Invalid next available auto-increment value of {value}"},
      {"record_count_invalid", K::kFinding, "Invalid total record count of {value}"},
      // Before and after the checks: structure, backup, loss list.
      {"structure_damaged", K::kFinding,
       "Table structure damaged ({message}), use varnex salvage to recover the records"},
      {"backup_kept", K::kNote, "Backup of table {table} kept in {text}"},
      {"backup_restored", K::kNote,
       "Repair of table {table} failed, the table was restored from its backup"},
      {"backup_not_restored", K::kFinding,
       "Repair of table {table} failed and its backup could not be put back; restore it with "
       "varnex restore"},
      {"loss_list", K::kNote, "Removed records were saved to {text}"},
      // Upgrade.
      {"upgrade_already_current", K::kNote,
       "{table} is already at the highest table version of {version}, upgrade aborted"},
      {"upgrade_newer_version", K::kFinding,
       "{table} is already at a higher table version then the current engine version, upgrade "
       "aborted"},
      {"upgrade_refused", K::kFinding,
       "Table {table} cannot be upgraded: {message}, upgrade aborted"},
      {"field_name_reserved", K::kFinding,
       "Field name '{field}' is a reserved field name and has been changed to '{text}'"},
      {"value_text_removed", K::kFinding,
       "Value '{text}' of field '{field}' cannot be read in the current notation and has been "
       "removed"},
      {"field_definitions_upgraded", K::kNote,
       "Field definitions of {table} upgraded to latest table version {version}"},
      {"records_upgraded", K::kNote,
       "{value} records of {table} upgraded to latest table version {version}"},
      {"blob_header_upgraded", K::kNote,
       "BLOB header of {table} upgraded to latest table version {version}"},
      {"blob_blocks_upgraded", K::kNote,
       "{value} BLOB blocks of {table} upgraded to latest table version {version}"},
  };
  return templates;
}

// finding.text keeps the line exactly as given; matching works on base, a copy from which the
// ending is removed.
TFinding ClassifyLine(std::string_view line) {
  TFinding finding;
  finding.text = std::string(line);
  std::string base = finding.text;
  // For example, "Checksum for logical record # 5 (logical record ID of 7) is invalid and the data
  // is most likely corrupted, error fixed but physical record deleted" loses its ending and gets
  // fixed true and removed "record". It then matches checksum_invalid with record_no 5 and
  // record_id 7.
  for (const TEnding& ending : kEndings) {
    // The strict size test leaves a line that is nothing but an ending untouched, and the break
    // removes at most one ending. The first entry that ends the line wins, so the longer endings
    // that start with ", error fixed" are listed before it.
    if (base.size() > ending.text.size() && base.ends_with(ending.text)) {
      base.resize(base.size() - ending.text.size());
      finding.fixed = ending.fixed;
      finding.removed = ending.removed;
      break;
    }
  }
  // Upgrade lines that state a change made are fixed by their nature.
  for (const TCompiled& compiled : CompiledTemplates()) {
    std::smatch match;
    // regex_match must cover the whole of base, so a template never matches only a prefix or part
    // of a line.
    if (!std::regex_match(base, match, compiled.pattern)) continue;
    finding.code = compiled.source->code;
    finding.kind = compiled.source->kind;
    for (size_t i = 0; i < compiled.slots.size(); ++i) {
      // Capture group 0 is the whole match, so slot i is group i + 1.
      Store(finding, compiled.slots[i], match[static_cast<int>(i) + 1].str());
    }
    // This overrides whatever fixed value an ending set.
    if (finding.code == "field_name_reserved" || finding.code == "value_text_removed") {
      finding.fixed = true;
    }
    return finding;
  }
  // When no template fits, the line stays a kFinding (the default kind) with no numbers, and any
  // ending is discarded, so an unknown line is never reported as fixed or as having removed
  // something.
  finding.code = kUnrecognizedCode;
  finding.fixed = false;
  finding.removed.clear();
  return finding;
}

}  // namespace varnex::cli
