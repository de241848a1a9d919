// Findings as data: every log line of verify, repair and upgrade is matched
// against one table of line templates, which gives it a stable code and
// the numbers and names the line carries.
//
//  1. A template is the exact line with placeholders: {record} (physical
//     record number), {record_id} (logical record ID), {field_no},
//     {value} (numbers), {index}, {field}, {message}, {text}, {table},
//     {version}, {time} (text). The endings repair puts on a line
//     (", error fixed", ", error cannot be fixed", ...) are taken off
//     before matching and decide `fixed` and `removed`.
//  2. Templates of kind kFinding are findings; kNote lines say what was
//     done (indexes rebuilt, records converted) and kFrame lines start and
//     end a run. A line no template matches counts as a finding with the
//     code "unrecognized", so nothing a script should see is dropped.
//  3. The codes are listed, with their templates, in docs/cli-findings.md;
//     a code never changes its meaning once published.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnex::cli {

enum class TLineKind { kFinding, kNote, kFrame };

struct TLineTemplate {
  const char* code;
  TLineKind kind;
  const char* text;
};

// Every template, in matching order (more specific before more general).
const std::vector<TLineTemplate>& LineTemplates();

struct TFinding {
  std::string text;
  std::string code;
  TLineKind kind = TLineKind::kFinding;
  bool fixed = false;
  // "record", "index" or "index_field" when the fix removed it.
  std::string removed;
  std::optional<int64_t> record_no;
  std::optional<int64_t> record_id;
  std::optional<int64_t> field_no;
  std::optional<int64_t> value;
  std::optional<std::string> index;
  std::optional<std::string> field;
  std::optional<std::string> message;
};

inline constexpr const char* kUnrecognizedCode = "unrecognized";

TFinding ClassifyLine(std::string_view line);

}  // namespace varnex::cli
