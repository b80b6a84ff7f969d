// Record holders and the record lengths of the environment resource types.
#include <gtest/gtest.h>

#include "ZK5CLS02.h"
#include "ZK5ENVPOST.h"
#include "ZK5SHRHD.hpp"
#include "core_test_support.hpp"

namespace {

TEST(HeaderRecordHolder, AnswersTypeNinetyNoClassSixtyBytesAndTheNameAtTwelve) {
  ZK5_HeaderRecordHolder holder;
  EXPECT_EQ(holder.nibId(), 90);
  EXPECT_EQ(holder.classId(), nullptr);
  EXPECT_EQ(holder.length(), 60);
  // The name field is a pointer into the holder's own bytes, so a text written through it lands in
  // the record at offset 12 with no copy step.
  EXPECT_EQ(holder.nameField(), holder.data() + 12);
  for (uint16_t i = 0; i < holder.length(); ++i) ASSERT_EQ(holder.data()[i], 0) << "byte " << i;
}

TEST(RecordHolder, AHolderWithoutNameFieldAnswersNull) {
  coretest::TestInformationRecord<32> holder;
  EXPECT_EQ(holder.nameField(), nullptr);
  EXPECT_EQ(holder.length(), 32);
}

TEST(RecordLengths, ControlBlockLengthIsHeaderDiskAndRuntime) {
  EXPECT_EQ(ZK5_controlBlockLength(3), 340);   // application: 94 + 166 + 80
  EXPECT_EQ(ZK5_controlBlockLength(12), 290);  // communication access: 94 + 72 + 124
  // Types 8, 0 and 16 have no control block length and answer 0 rather than fail, so a caller has
  // to take 0 as no length.
  EXPECT_EQ(ZK5_controlBlockLength(8), 0);
  EXPECT_EQ(ZK5_controlBlockLength(0), 0);
  EXPECT_EQ(ZK5_controlBlockLength(16), 0);
}

// The shell builds its holders to its own table; the environment refuses any other length.
TEST(RecordLengths, TheEnvironmentKeepsTheLengthsTheShellSends) {
  // The loop ends at ZK5_kTypeCount + 1, so the two tables must agree on numbers outside the type
  // range too, 0 among them.
  for (uint16_t type = 0; type < ZK5_kTypeCount + 2; ++type) {
    const ZK5_RecordLengths& lengths = ZK5_recordLengths(type);
    EXPECT_EQ(ZK5_envRecordLength(type, ZK5_LOC_DISK), lengths.disk) << "type " << type;
    EXPECT_EQ(ZK5_envRecordLength(type, ZK5_LOC_MEMORY), lengths.runtime) << "type " << type;
  }
  // The header record has a length at run time alone, hence 0 for disk.
  EXPECT_EQ(ZK5_envRecordLength(ZK5_HeaderRecord::kNibId, ZK5_LOC_MEMORY), ZK5_HeaderRecord::kSize);
  EXPECT_EQ(ZK5_envRecordLength(ZK5_HeaderRecord::kNibId, ZK5_LOC_DISK), 0);
}

}  // namespace
