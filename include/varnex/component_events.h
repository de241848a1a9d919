// The event types of the components. Sender is always the component that
// raised the event. None of the maintenance events can stop the operation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "varnex/component.h"

namespace varnex {

// Verify, repair and upgrade progress: the step's name and its percentage.
using TSteppedProgressEvent =
    std::function<void(TVARNEXComponent& sender, const std::string& step, uint16_t percent_done)>;
// Verify, repair and upgrade log lines.
using TLogEvent = std::function<void(TVARNEXComponent& sender, const std::string& log_message)>;
// Plain progress (optimize, index, copy, alter and the stream operations).
using TProgressEvent = std::function<void(TVARNEXComponent& sender, uint16_t percent_done)>;
// Password request of a session: set continue_trying to true after adding a
// password to make the engine try the session's passwords again.
using TPasswordEvent = std::function<void(TVARNEXComponent& sender, bool& continue_trying)>;

}  // namespace varnex
