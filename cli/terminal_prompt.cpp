#include "terminal_prompt.h"

#include <signal.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <array>

namespace varnex::cli {

namespace {

// The settings to put back when a signal ends the process mid-prompt.
termios g_saved_terminal{};
volatile sig_atomic_t g_echo_is_off = 0;

extern "C" void RestoreTerminalAndReraise(int signal_number) {
  if (g_echo_is_off != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Echo off while it lives; Ctrl-C, a hangup or a termination signal during
// the prompt put the echo back before the process ends.
class TEchoOff {
 public:
  TEchoOff() {
    if (::tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return;
    struct sigaction action {};
    action.sa_handler = RestoreTerminalAndReraise;
    ::sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
    termios quiet = g_saved_terminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    g_echo_is_off = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0 ? 1 : 0;
    installed_ = true;
  }
  ~TEchoOff() {
    if (!installed_) return;
    if (g_echo_is_off != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
    g_echo_is_off = 0;
    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
  TEchoOff(const TEchoOff&) = delete;
  TEchoOff& operator=(const TEchoOff&) = delete;

 private:
  static constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  std::array<struct sigaction, 4> previous_{};
  bool installed_ = false;
};

}  // namespace

std::optional<std::string> ReadHiddenLine(const std::string& question, std::ostream& err) {
  // Echo goes off before the question appears, so nothing typed after it
  // is shown or thrown away.
  TEchoOff echo_off;
  err << question << std::flush;
  std::string line;
  char c = 0;
  ssize_t got = 0;
  while ((got = ::read(STDIN_FILENO, &c, 1)) == 1 && c != '\n') line += c;
  if (got != 1 && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace varnex::cli
