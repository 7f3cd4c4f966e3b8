// The type names that count as an integer type, for the warning about
// columns read as int.
#include "warnings.h"

#include <gtest/gtest.h>

namespace {

TEST(NamesIntTypeTest, TakesIntegerTypesWithOrWithoutAWidth) {
  for (const char* type : {" int", " INT", " Integer", " bigint", " unsigned int",
                           " int(11)", " INTEGER ( 5 )", " small int"}) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(NamesIntType(type));
  }
  for (const char* type : {" text", " date", " char", " varchar", " real", " char(0)",
                           " int not null", " int()", " int(x)", " decimal(10", " (10)",
                           ""}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(NamesIntType(type));
  }
}

}  // namespace
