/*
 * Builds the --json report with nlohmann's ordered_json, so members appear in the order they are
 * inserted. Every log line is kept and also classified, and only lines of kind kFinding enter the
 * findings array. Names, paths, versions and lines pass through ValidUtf8 first, since the
 * library's dump throws on invalid UTF-8. The document is then written on one line with all
 * non-ASCII characters escaped.
 */
#include "json_report.h"

#include <nlohmann/json.hpp>

#include "finding_codes.h"

namespace varnex::cli {

namespace {

using json = nlohmann::ordered_json;

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
size_t SequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t min = 0;
  uint32_t code = 0;
  // Lead bytes 0xC0, 0xC1 and 0xF5 and above, as well as stray continuation bytes, fall to the
  // else branch, since none of them can start a valid sequence.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut short at the end of the input is invalid; for example, a lone 0xE9 asks for
  // three bytes and gets 0.
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Rejects overlong forms (values that fit in fewer bytes), values above U+10FFFF and UTF-16
  // surrogates.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

json Text(std::string_view bytes) { return ValidUtf8(bytes); }

json FindingJson(const TFinding& finding) {
  json item = {{"text", Text(finding.text)}, {"code", finding.code}, {"fixed", finding.fixed}};
  if (!finding.removed.empty()) item["removed"] = finding.removed;
  if (finding.record_no) item["record_no"] = *finding.record_no;
  if (finding.record_id) item["record_id"] = *finding.record_id;
  if (finding.field_no) item["field_no"] = *finding.field_no;
  if (finding.value) item["value"] = *finding.value;
  if (finding.index) item["index"] = Text(*finding.index);
  if (finding.field) item["field"] = Text(*finding.field);
  if (finding.message) item["message"] = Text(*finding.message);
  return item;
}

json TableJson(const TTableReport& report) {
  json log = json::array();
  json findings = json::array();
  for (const std::string& line : report.log) {
    log.push_back(Text(line));
    const TFinding finding = ClassifyLine(line);
    if (finding.kind == TLineKind::kFinding) findings.push_back(FindingJson(finding));
  }
  json table = {{"name", Text(report.name)},
                {"path", Text(report.path)},
                {"version", Text(report.version)},
                {"result", report.result},
                {"log", log},
                {"findings", findings},
                {"error", report.error.empty() ? json(nullptr) : Text(report.error)}};
  // error is null rather than an empty string when there was none, and loss_list appears only when
  // it is set.
  if (!report.loss_list.empty()) table["loss_list"] = Text(report.loss_list);
  return table;
}

}  // namespace

std::string ValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const size_t length = SequenceLength(bytes);
    if (length != 0) {
      out.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
      continue;
    }
    const auto latin1 = static_cast<uint8_t>(bytes.front());
    // Latin-1 byte b becomes the two bytes 0xC0 | b >> 6 and 0x80 | (b & 0x3F); for 0xE9 that
    // gives 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (latin1 >> 6));
    out += static_cast<char>(0x80 | (latin1 & 0x3F));
    bytes.remove_prefix(1);
  }
  return out;
}

void WriteJsonReport(std::ostream& out, const std::string& command,
                     const std::vector<TTableReport>& reports, int exit_status) {
  json tables = json::array();
  for (const TTableReport& report : reports) tables.push_back(TableJson(report));
  const json document = {{"command", command}, {"tables", tables}, {"exit_status", exit_status}};
  out << document.dump(-1, ' ', /*ensure_ascii=*/true) << '\n' << std::flush;
}

}  // namespace varnex::cli
