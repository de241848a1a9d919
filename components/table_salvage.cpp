/*
 * Turns a component-level salvage request into the engine's salvage call. The session is opened if
 * it is inactive, then its data session and password list go along with the request's paths.
 */
#include "varnex/table_salvage.h"

#include "engine/maintenance/salvage.h"
#include "varnex/varnex_session.h"

namespace varnex {

TSalvageResult SalvageTable(TVARNEXSession& session, const TSalvageRequest& request) {
  // The data session exists only while the session is active, so activation has to come before
  // DataSession() is read.
  if (!session.Active()) session.Open();
  return SalvageTable(*session.DataSession(),
                      TSalvageOptions{.source = request.source,
                                      .out_dir = request.out_dir,
                                      .like = request.like,
                                      .passwords = session.Passwords()});
}

}  // namespace varnex
