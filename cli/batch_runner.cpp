/*
 * Runs one table command over every table the path arguments name, several tables at a time. Run
 * checks and expands the paths, then makes one session per table on the calling thread. The
 * calling thread and up to jobs-1 extra threads then take table indices from a shared atomic
 * counter, and each passes its index to RunOne. Each job writes only its own slot of reports_, so
 * the reports need no lock. TSharedPasswords holds the run's passwords behind a mutex, so a
 * password typed at one table's prompt reaches tables that take a snapshot later. prompt_mutex_
 * lets only one Ask run at a time.
 */
#include "batch_runner.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "json_report.h"
#include "ordered_output.h"
#include "table_job.h"
#include "table_targets.h"
#include "terminal_prompt.h"
#include "varnex/varnex_engine.h"
#include "varnex/varnex_session.h"

namespace varnex::cli {

namespace {

// The passwords of the run; the prompt adds to them.
class TSharedPasswords {
 public:
  explicit TSharedPasswords(std::vector<std::string> passwords)
      : passwords_(std::move(passwords)) {}
  // Returns a copy taken under the lock, so callers can loop over it while another thread calls
  // Add.
  std::vector<std::string> Snapshot() {
    std::lock_guard lock(mutex_);
    return passwords_;
  }
  void Add(const std::string& password) {
    std::lock_guard lock(mutex_);
    passwords_.push_back(password);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> passwords_;
};

// Ties one table index to the shared output, so a job can write and report progress without
// knowing its position.
class TSink : public TTableSink {
 public:
  TSink(TOrderedOutput& output, size_t table) : output_(output), table_(table) {}
  void Write(bool to_err, const std::string& text) override { output_.Write(table_, to_err, text); }
  void Progress(const std::string& step, uint16_t percent) override {
    output_.Progress(table_, step, percent);
  }

 private:
  TOrderedOutput& output_;
  size_t table_;
};

class TBatch {
 public:
  TBatch(const TBatchOptions& options, const std::vector<std::string>& passwords,
         TCliContext& context)
      : options_(options), context_(context), passwords_(passwords) {}

  int Run() {
    const std::string extension = TVARNEXEngine::Instance().TableDataExtension();
    int status = kExitOk;
    std::vector<TTableTarget> targets;
    for (const std::string& path : options_.paths) {
      // Refused before the engine sees it, so no lock file is made there.
      if (!NamesDirectoryOrTable(path, extension)) {
        context_.err << "varnex: '" << path << "' is neither a database directory nor a table\n";
        status = kExitFailed;
        continue;
      }
      std::vector<TTableTarget> found = ExpandPath(path, extension);
      if (found.empty()) {
        context_.err << "varnex: no tables found in '" << path << "'\n";
        status = kExitFailed;
      }
      targets.insert(targets.end(), found.begin(), found.end());
    }
    // No session or output is made here: the result is 2 if any path was refused or had no tables,
    // otherwise 0.
    if (targets.empty()) return status;

    // Sessions are made and freed here, on one thread; the jobs only use
    // their own.
    std::vector<std::unique_ptr<TVARNEXSession>> sessions;
    std::vector<std::string> names;
    for (size_t i = 0; i < targets.size(); ++i) {
      sessions.push_back(std::make_unique<TVARNEXSession>("varnex-table-" + std::to_string(i + 1)));
      names.push_back(targets[i].name);
    }
    // Sized before any thread starts and never resized while they run, so each job can write
    // reports_[index] without a lock.
    reports_.resize(targets.size());
    // The calling thread counts as one job. For example, JobCount() of 8 with 3 targets gives 3,
    // which means two extra threads.
    const unsigned jobs =
        std::max(1u, std::min<unsigned>(JobCount(), static_cast<unsigned>(targets.size())));
    {
      TOrderedOutput output(context_.out, context_.err, context_.err_is_terminal && !options_.quiet,
                            names, jobs);
      std::atomic<size_t> next{0};
      const auto work = [&] {
        // Each post-increment of the atomic hands out a distinct index, so no table runs twice; a
        // thread stops at its first index past the end.
        for (size_t i = next++; i < targets.size(); i = next++) {
          RunOne(*sessions[i], targets[i], i, output);
        }
      };
      // Declared after output, so the jthreads are joined first at the closing brace, before
      // output is destroyed.
      std::vector<std::jthread> threads;
      for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(work);
      work();
    }
    // Sessions are freed only after every worker has joined.
    sessions.clear();
    // The worst status wins: reports of 0, 1 and 2 give 2, and an earlier path error of 2 stays.
    for (const TTableReport& report : reports_) status = std::max(status, report.status);
    if (options_.json) {
      WriteJsonReport(context_.out, TableCommandName(options_.command), reports_, status);
    }
    return status;
  }

 private:
  unsigned JobCount() const {
    if (options_.jobs != 0) return options_.jobs;
    // hardware_concurrency may return 0, so at least one job is used.
    return std::max(1u, std::thread::hardware_concurrency());
  }

  void RunOne(TVARNEXSession& session, const TTableTarget& target, size_t index,
              TOrderedOutput& output) {
    // The snapshot is taken when the table starts, so passwords typed at earlier prompts are
    // already included.
    for (const std::string& password : passwords_.Snapshot()) session.AddPassword(password);
    if (options_.progress_steps_given) session.SetProgressSteps(options_.progress_steps);
    if (context_.stdin_is_terminal) {
      // The callback holds the session by reference and a copy of the name; Ask's result decides
      // whether the session keeps trying.
      session.OnPassword = [&, name = target.name](TVARNEXComponent&, bool& continue_trying) {
        continue_trying = Ask(session, name, output);
      };
    }
    TSink sink(output, index);
    reports_[index] = RunTableJob(options_, target, session.SessionName(), sink);
    session.Close();
    output.Done(index);
  }

  // A password another table's prompt got first is tried before asking.
  bool Ask(TVARNEXSession& session, const std::string& table, TOrderedOutput& output) {
    std::lock_guard lock(prompt_mutex_);
    bool added = false;
    for (const std::string& password : passwords_.Snapshot()) {
      const std::vector<std::string>& known = session.Passwords();
      if (std::find(known.begin(), known.end(), password) == known.end()) {
        session.AddPassword(password);
        added = true;
      }
    }
    if (added) return true;
    const std::optional<std::string> answer = output.Exclusive(
        [&] { return ReadHiddenLine("Password for table " + table + ": ", context_.err); });
    // No line, or an empty one, stops this table's tries.
    if (!answer || answer->empty()) return false;
    session.AddPassword(*answer);
    // Shared so that tables starting later, and other waiting Ask calls, try it before prompting.
    passwords_.Add(*answer);
    return true;
  }

  const TBatchOptions& options_;
  TCliContext& context_;
  // Built from a copy of the given passwords; the caller's vector is never changed.
  TSharedPasswords passwords_;
  std::mutex prompt_mutex_;
  std::vector<TTableReport> reports_;
};

}  // namespace

int RunBatch(const TBatchOptions& options, const std::vector<std::string>& passwords,
             TCliContext& context) {
  TBatch batch(options, passwords, context);
  return batch.Run();
}

}  // namespace varnex::cli
