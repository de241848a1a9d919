/*
 * Implements the salvage command. The CLI wrapper collects the two paths, --like, the password
 * options and --json, gathers passwords from files and the environment, and hands the filled
 * TSalvageCommand to RunSalvage. RunSalvage adds the passwords to the engine's default session,
 * calls SalvageTable, and prints the result as text or as one JSON document. It turns the counts
 * into an exit status, and any exception from the salvage becomes a message on err with
 * kExitFailed.
 */
#include "salvage_command.h"

#include <exception>
#include <nlohmann/json.hpp>

#include <CLI/CLI.hpp>

#include "password_sources.h"
#include "varnex/table_salvage.h"
#include "varnex/varnex_engine.h"
#include "varnex/varnex_session.h"
#include "varnex/utf8_text.h"

namespace varnex::cli {

namespace {

// Only kHeader depends on indexes: index definitions read from the table itself come from its
// index file, field definitions from its header.
const char* SourceText(TSalvageDefinitionSource source, bool indexes) {
  switch (source) {
    case TSalvageDefinitionSource::kHeader:
      return indexes ? "from the table's index file" : "from the table's header";
    case TSalvageDefinitionSource::kLike: return "from the --like table";
    case TSalvageDefinitionSource::kDefault: return "none readable, default primary index only";
  }
  // Reached only for a value outside the three enumerators, which prints as empty text.
  return "";
}

// Short codes for the JSON fields_from and indexes_from keys.
const char* SourceCode(TSalvageDefinitionSource source) {
  switch (source) {
    case TSalvageDefinitionSource::kHeader: return "own";
    case TSalvageDefinitionSource::kLike: return "like";
    case TSalvageDefinitionSource::kDefault: return "default";
  }
  return "";
}

void WriteText(const TSalvageResult& r, std::ostream& out) {
  out << "Salvage of table " << r.table_name << " into " << r.out_path << '\n'
      << "Field definitions: " << SourceText(r.fields_from, false) << '\n'
      << "Index definitions: " << SourceText(r.indexes_from, true) << '\n';
  for (const std::string& name : r.indexes_left_out) out << "Index left out: " << name << '\n';
  out << "Records saved: " << r.saved << '\n'
      << "Records skipped (bad checksum): " << r.skipped << '\n'
      << "BLOBs lost: " << r.blobs_lost << '\n';
  // The refusal line, naming the loss list, appears only when the new table refused records.
  if (r.refused > 0) {
    out << "Records refused by the new table: " << r.refused << ", saved to " << r.loss_list
        << '\n';
  }
}

// ordered_json keeps keys in insertion order, and names and paths pass through TextAsUtf8 first.
// The deleted and blobs_saved counts appear only in this form, not in the text.
void WriteJson(const TSalvageResult& r, int status, std::ostream& out) {
  nlohmann::ordered_json doc{{"command", "salvage"},
                     {"table", TextAsUtf8(r.table_name)},
                     {"out", TextAsUtf8(r.out_path)},
                     {"fields_from", SourceCode(r.fields_from)},
                     {"indexes_from", SourceCode(r.indexes_from)},
                     {"saved", r.saved},
                     {"skipped", r.skipped},
                     {"deleted", r.deleted},
                     {"blobs_saved", r.blobs_saved},
                     {"blobs_lost", r.blobs_lost},
                     {"refused", r.refused},
                     {"exit_status", status}};
  nlohmann::ordered_json left_out = nlohmann::ordered_json::array();
  for (const std::string& name : r.indexes_left_out) left_out.push_back(TextAsUtf8(name));
  doc["indexes_left_out"] = std::move(left_out);
  // An empty loss list becomes JSON null rather than an empty string.
  doc["loss_list"] = r.loss_list.empty() ? nlohmann::ordered_json(nullptr)
                                         : nlohmann::ordered_json(TextAsUtf8(r.loss_list));
  out << doc.dump() << '\n';
}

class TSalvageCliCommand : public TCliCommand {
 public:
  void Define(CLI::App& sub) override {
    sub.add_option("PATH", command_.path, "The damaged table (DIR/NAME)")->required();
    sub.add_option("OUT_DIR", command_.out_dir, "An existing directory for the new table")
        ->required()
        ->check(CLI::ExistingDirectory);
    sub.add_option("--like", command_.like,
                   "A sound table of the same shape, for a table whose definitions are lost")
        ->type_name("TABLE");
    DefinePasswordOptions(sub, command_.passwords, password_files_);
    sub.add_flag("--json", command_.json, "Write one JSON document instead of the text");
  }
  int Run(TCliContext& context) override {
    try {
      // Replaces command_.passwords with the command-line ones plus each file's and the
      // environment's. With no getenv in the context, the environment is not consulted.
      command_.passwords = GatherPasswords(
          command_.passwords, password_files_,
          context.getenv ? context.getenv(kPasswordsVariable) : nullptr);
    } catch (const EPasswordFileError& e) {
      context.err << "varnex: " << e.what() << '\n';
      return kExitFailed;
    }
    return RunSalvage(command_, context.out, context.err);
  }

 private:
  TSalvageCommand command_;
  std::vector<std::string> password_files_;
};

}  // namespace

std::unique_ptr<TCliCommand> MakeSalvageCommand() { return std::make_unique<TSalvageCliCommand>(); }

int RunSalvage(const TSalvageCommand& command, std::ostream& out, std::ostream& err) {
  TVARNEXSession& session = TVARNEXEngine::Instance().DefaultSession();
  for (const std::string& password : command.passwords) session.AddPassword(password);
  try {
    const TSalvageResult result = SalvageTable(
        session, TSalvageRequest{.source = command.path, .out_dir = command.out_dir,
                                 .like = command.like});
    // Example: 0 skipped, 1 BLOB lost and 0 refused gives kExitProblems; only all three counts at
    // zero give kExitOk.
    const int status =
        result.skipped > 0 || result.blobs_lost > 0 || result.refused > 0 ? kExitProblems : kExitOk;
    if (command.json) {
      WriteJson(result, status, out);
    } else {
      WriteText(result, out);
    }
    out << std::flush;
    return status;
  } catch (const std::exception& e) {
    err << "varnex: " << e.what() << '\n';
    // The --like hint follows any exception when no --like table was given, not only a lost
    // header.
    if (command.like.empty()) {
      err << "varnex: when the table's header is destroyed, name a sound table of the same "
             "shape with --like TABLE\n";
    }
    return kExitFailed;
  }
}


}  // namespace varnex::cli
