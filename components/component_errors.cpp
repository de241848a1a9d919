/*
 * Raises the component layer's database error by throwing EDatabaseError with the given text.
 */
#include "varnex/component_errors.h"

namespace varnex {

void RaiseDatabaseError(const std::string& text) { throw EDatabaseError(text); }

}  // namespace varnex
