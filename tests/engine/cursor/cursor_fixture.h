// A session, a directory in a fresh temporary folder and a cursor on it,
// with the sample table the cursor tests use.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/base/errors.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/table_definition.h"
#include "engine/cursor/data_cursor.h"
#include "tests/support/temp_dir.h"

namespace varnex::testing {

// Code: unique; Name: case-insensitive; Amount: descending.
inline TTableDefinition SampleDefinition() {
  TTableDefinition def;
  // Level is bounded 1 to 9, Tag is required and Notes gets a text index. SampleRecord fills every
  // field within these rules.
  def.AddIntegerField("Code")
      .AddStringField("Name", 30)
      .AddFloatField("Amount")
      .AddAutoIncField("Serial")
      .AddBooleanField("Flag")
      .AddDateField("Day")
      .AddMemoField("Notes")
      .AddBlobField("Data")
      .AddSmallIntField("Level", TFieldOptions{.min_value = "1", .max_value = "9"})
      .AddStringField("Tag", 10, TFieldOptions{.required = true})
      .AddIndex("ByCode", {"Code"}, TIndexOptions{.unique = true})
      .AddIndex("ByName", {"Name"}, TIndexOptions{.case_insensitive = true})
      .AddIndex("ByAmount", {"Amount"}, TIndexOptions{.descending_fields = {"Amount"}})
      .SetTextIndexFields({"Notes"});
  return def;
}

class CursorTest : public ::testing::Test {
 protected:
  // dir_ is declared before session_ and directory_, so the temporary folder exists before the
  // directory is opened on its path.
  CursorTest()
      : session_(Engine().CreateSession()), directory_(&session_.OpenDirectory("", dir_.path())) {}
  ~CursorTest() override {
    // Cursors are destroyed first, then the directory is closed and the session freed, the reverse
    // of the order of opening.
    cursors_.clear();
    session_.CloseDirectory(*directory_);
    Engine().FreeSession(session_);
  }

  // The fixture owns each cursor, so the returned reference stays valid until the test ends.
  // Exclusive is on by default.
  TDataCursor& NewCursor(const std::string& name = "sample", bool exclusive = true) {
    cursors_.push_back(std::make_unique<TDataCursor>(*directory_));
    TDataCursor& cursor = *cursors_.back();
    cursor.SetTableName(name);
    cursor.SetExclusive(exclusive);
    return cursor;
  }

  TDataCursor& CreateSample(const std::string& name = "sample",
                            const TTableDefinition& definition = SampleDefinition()) {
    TDataCursor& cursor = NewCursor(name);
    cursor.CreateTable(definition);
    return cursor;
  }

  // Fills the sample record i (all fields but the BLOBs derive from i).
  static TRecordImage SampleRecord(TDataCursor& cursor, int i) {
    TRecordImage image = cursor.NewRecord();
    // For i = 5 this gives Name "name 5", Amount 5 * 1.5 - 300 = -292.5, Flag false, Day
    // 2005-06-06, Level 6 and Tag "t5".
    image.SetInt32("Code", i)
        .SetString("Name", (i % 2 ? "name " : "NAME ") + std::to_string(i % 977))
        .SetDouble("Amount", (i % 1000) * 1.5 - 300)
        .SetBool("Flag", i % 3 == 0)
        .SetDate("Day", 2000 + i % 20, 1 + i % 12, 1 + i % 28)
        .SetInt16("Level", static_cast<int16_t>(1 + i % 9))
        .SetString("Tag", "t" + std::to_string(i));
    const std::string notes = "word" + std::to_string(i % 50) + ", the other" + std::to_string(i);
    image.SetBlob("Notes", std::span(reinterpret_cast<const uint8_t*>(notes.data()), notes.size()));
    // Every fourth record leaves Data unset. The others get 100 to 1599 bytes, all equal to the
    // low byte of i; i = 5 gives 105 bytes of 5.
    if (i % 4 != 0) {
      std::vector<uint8_t> data(static_cast<size_t>(100 + i % 1500), static_cast<uint8_t>(i));
      image.SetBlob("Data", data);
    }
    return image;
  }

  // Returns the engine error code that action raised, or 0 if it ran through. Other exceptions
  // propagate.
  static uint16_t CodeOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const EVARNEXEngineError& e) {
      return e.ErrorCode();
    }
    return 0;
  }

  TTempDir dir_;
  TDataSession& session_;
  TDataDirectory* directory_;
  // unique_ptr keeps each cursor at a fixed address while the vector grows, so references from
  // NewCursor stay valid.
  std::vector<std::unique_ptr<TDataCursor>> cursors_;
};

}  // namespace varnex::testing
