/*
 * Turns draws from a shared TDemoRandom into demo values: people with a matching city and country,
 * lower-case e-mail addresses, customer notes, plain-text invoices, product names and job titles.
 * Each function takes its values from the fixed lists below through Pick, Below and Chance, so the
 * same sequence of draws gives the same text. The caller passes one random source to all of these
 * functions, so the number and order of draws inside each function decide everything drawn after
 * it. Adding or reordering a draw here changes every later row of the demo database.
 */
#include "demo/demo_content.h"

#include <cctype>
#include <vector>

namespace varnex::demo {

namespace {

const std::vector<std::string> kFirstNames = {
    "Anna",  "Bruno",  "Carla", "David", "Elena", "Farid", "Greta", "Hugo",  "Ines",   "Jonas",
    "Karin", "Lars",   "Mira",  "Noah",  "Olga",  "Pavel", "Rosa",  "Sven",  "Tilda",  "Umar",
    "Vera",  "Walter", "Xenia", "Yusuf", "Zoe",   "Aiko",  "Bela",  "Chloe", "Dmitri", "Emil"};
const std::vector<std::string> kLastNames = {
    "Andersen", "Becker",  "Costa",  "Dubois", "Eriksen", "Fischer", "Garcia",  "Hansen",
    "Ivanova",  "Jensen",  "Kowalski", "Lindqvist", "Moreau", "Novak", "Olsen", "Petrov",
    "Quinn",    "Rossi",   "Schmidt", "Tanaka", "Urban",   "Varga",   "Weber",   "Young"};
// One city together with its country, so that a single Pick always gives a consistent place.
struct TPlace {
  const char* city;
  const char* country;
};
const std::vector<TPlace> kPlaces = {
    {"Lisbon", "Portugal"},  {"Porto", "Portugal"},  {"Lyon", "France"},     {"Paris", "France"},
    {"Hamburg", "Germany"},  {"Munich", "Germany"},  {"Oslo", "Norway"},     {"Bergen", "Norway"},
    {"Krakow", "Poland"},    {"Gdansk", "Poland"},   {"Turin", "Italy"},     {"Milan", "Italy"},
    {"Osaka", "Japan"},      {"Sapporo", "Japan"},   {"Austin", "USA"},      {"Denver", "USA"},
    {"Toronto", "Canada"},   {"Quebec", "Canada"},   {"Aarhus", "Denmark"},  {"Malmo", "Sweden"}};
const std::vector<std::string> kNoteSentences = {
    "Prefers delivery before noon.",
    "Asked for a quote on bulk paper.",
    "Pays promptly, usually within ten days.",
    "Interested in the new catalogue.",
    "Complained once about a late shipment.",
    "Orders mostly office furniture.",
    "Wants invoices by post, not by mail.",
    "Regular customer since the trade fair.",
    "Needs a ramp for deliveries.",
    "Call the purchasing manager first."};
const std::vector<std::string> kProducts = {
    "Desk lamp",   "Office chair", "Paper A4 box", "Stapler",     "Filing cabinet",
    "Whiteboard",  "Marker set",   "Ink cartridge", "Monitor arm", "Desk organiser",
    "Label printer", "Shredder",   "Coffee machine", "Notebook pack", "Cable tray"};
const std::vector<std::string> kJobTitles = {"Accountant", "Clerk",    "Driver",  "Engineer",
                                             "Manager",    "Designer", "Support", "Buyer"};

constexpr int32_t kNoNotePercent = 20;
constexpr int32_t kMaxNoteSentences = 4;
constexpr int32_t kMinInvoiceLines = 3;
constexpr int32_t kInvoiceLineSpread = 10;
constexpr int32_t kMaxQuantity = 20;
constexpr int32_t kMaxUnitCents = 25000;

std::string Lower(std::string text) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127; the lists here are
  // ASCII, so only A to Z change.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

TDemoPerson DemoPerson(TDemoRandom& random) {
  // The place is drawn before the two names, and this order is part of the fixed sequence.
  const TPlace& place = random.Pick(kPlaces);
  TDemoPerson person;
  person.first = random.Pick(kFirstNames);
  person.last = random.Pick(kLastNames);
  person.city = place.city;
  person.country = place.country;
  return person;
}

std::string DemoEmail(const TDemoPerson& person, int32_t n) {
  return Lower(person.first + "." + person.last + "." + std::to_string(n) + "@example.com");
}

std::string DemoCustomerNote(TDemoRandom& random) {
  // Chance(20) is true when Below(100) falls in 0..19, so about one customer in five gets an empty
  // note.
  if (random.Chance(kNoNotePercent)) return {};
  // 1 + Below(4) gives 1 to 4 sentences; each sentence is picked independently, so the same
  // sentence can appear twice.
  const int32_t sentences = 1 + random.Below(kMaxNoteSentences);
  std::string note;
  for (int32_t i = 0; i < sentences; ++i) {
    if (!note.empty()) note += ' ';
    note += random.Pick(kNoteSentences);
  }
  return note;
}

std::string DemoInvoice(TDemoRandom& random, int32_t order_no) {
  std::string text = "Invoice for order " + std::to_string(order_no) + "\n";
  // 3 + Below(10) gives 3 to 12 item lines.
  const int32_t lines = kMinInvoiceLines + random.Below(kInvoiceLineSpread);
  int64_t total_cents = 0;
  for (int32_t i = 0; i < lines; ++i) {
    const int32_t quantity = 1 + random.Below(kMaxQuantity);
    const int32_t unit_cents = 100 + random.Below(kMaxUnitCents);
    total_cents += static_cast<int64_t>(quantity) * unit_cents;
    // Cents are printed as whole units, then the tens digit, then the ones digit, so 1234 cents
    // shows as 12.34 and 1205 shows as 12.05 without a format string.
    text += std::to_string(quantity) + " x " + random.Pick(kProducts) + " at " +
            std::to_string(unit_cents / 100) + "." + std::to_string(unit_cents % 100 / 10) +
            std::to_string(unit_cents % 10) + "\n";
  }
  // The total uses the same digit split; for example, 3 x 12.34 plus 2 x 5.00 is 4702 cents,
  // printed as Total 47.02.
  text += "Total " + std::to_string(total_cents / 100) + "." +
          std::to_string(total_cents % 100 / 10) + std::to_string(total_cents % 10) + "\n";
  return text;
}

std::string DemoProduct(TDemoRandom& random) { return random.Pick(kProducts); }

std::string DemoJobTitle(TDemoRandom& random) { return random.Pick(kJobTitles); }

}  // namespace varnex::demo
