// The base of every component: the engine, session, database and table
// components. Events name the component that raised them as their sender.
//
//  1. Components are not copyable or movable: events and registrations hold
//     references to them.
//  2. Destroying a component never throws.
#pragma once

namespace varnex {

class TVARNEXComponent {
 public:
  TVARNEXComponent() = default;
  virtual ~TVARNEXComponent() = default;
  TVARNEXComponent(const TVARNEXComponent&) = delete;
  TVARNEXComponent& operator=(const TVARNEXComponent&) = delete;
};

}  // namespace varnex
