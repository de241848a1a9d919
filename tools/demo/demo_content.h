// The made-up values of the demo database: people, places, products and
// note texts, drawn from TDemoRandom so that every run gives the same rows.
//
//  1. Every text is plain ASCII and fits the field it is meant for.
//  2. DemoEmail(n) is unique over n (case ignored), whatever the name.
#pragma once

#include <cstdint>
#include <string>

#include "demo/demo_random.h"

namespace varnex::demo {

struct TDemoPerson {
  std::string first;
  std::string last;
  std::string city;
  std::string country;
};

TDemoPerson DemoPerson(TDemoRandom& random);
// "first.last.<n>@example.com", lower case.
std::string DemoEmail(const TDemoPerson& person, int32_t n);
// A few sentences about a customer (empty for about one in five).
std::string DemoCustomerNote(TDemoRandom& random);
// A plain-text invoice of 3 to 12 lines.
std::string DemoInvoice(TDemoRandom& random, int32_t order_no);
std::string DemoProduct(TDemoRandom& random);
std::string DemoJobTitle(TDemoRandom& random);

}  // namespace varnex::demo
