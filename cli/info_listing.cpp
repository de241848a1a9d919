/*
 * Prints the info listing of one open table. The name and format version come from the report,
 * while the record count, field definitions and index definitions are read from the table itself.
 * Each field and each index gets one indented line, with field types and index options turned into
 * words by two helpers.
 */
#include "info_listing.h"

#include "varnex/varnex_table.h"

namespace varnex::cli {

namespace {

// Any type value without a case here is printed as Unknown.
const char* TypeName(const TFieldDefInfo& field) {
  switch (field.type) {
    case TFieldType::kString: return "String";
    case TFieldType::kDate: return "Date";
    case TFieldType::kBlob: return "BLOB";
    case TFieldType::kBoolean: return "Boolean";
    case TFieldType::kSmallInt: return "SmallInt";
    case TFieldType::kInteger: return "Integer";
    case TFieldType::kFloat: return "Float";
    case TFieldType::kBcd: return "BCD";
    case TFieldType::kBytes: return "Bytes";
    case TFieldType::kTime: return "Time";
    case TFieldType::kTimestamp: return "Timestamp";
    case TFieldType::kWord: return "Word";
    case TFieldType::kVarBytes: return "VarBytes";
    case TFieldType::kLargeInt: return "LargeInt";
    default: return "Unknown";
  }
}

// Joins the options that are set with commas, in a fixed order; for example primary and unique
// give "primary,unique". No option gives an empty string, and the caller then leaves out the
// brackets.
std::string OptionsText(const TIndexDef& def) {
  std::string text;
  const auto add = [&](bool on, const char* name) {
    if (!on) return;
    if (!text.empty()) text += ",";
    text += name;
  };
  add(def.options.primary, "primary");
  add(def.options.unique, "unique");
  add(def.options.descending, "descending");
  add(def.options.case_insensitive, "case-insensitive");
  return text;
}

}  // namespace

void WriteInfoListing(TVARNEXTable& table, const TTableReport& report, std::ostream& out) {
  const int32_t records = table.RecordCount();
  const TFieldDefs fields = table.FieldDefs();
  const TIndexDefs indexes = table.IndexDefs();
  out << "Table " << report.name << '\n';
  out << "  Version " << report.version << '\n';
  out << "  Records " << records << '\n';
  out << "  Fields " << fields.size() << '\n';
  for (const TFieldDefInfo& field : fields) {
    out << "    " << field.number << ' ' << field.name << ' ' << TypeName(field);
    // A size of zero is left out, so fields without a length show no parentheses.
    if (field.size != 0) out << '(' << field.size << ')';
    if (field.required) out << " required";
    out << '\n';
  }
  out << "  Indexes " << indexes.size() << '\n';
  for (const TIndexDef& def : indexes) {
    out << "    " << (def.name.empty() ? "(primary)" : def.name) << ": " << def.fields;
    if (!def.descending_fields.empty()) out << " descending " << def.descending_fields;
    const std::string options = OptionsText(def);
    if (!options.empty()) out << " [" << options << ']';
    out << '\n';
  }
  out << std::flush;
}

}  // namespace varnex::cli
