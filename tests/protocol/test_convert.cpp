#include "uConvert.h"
#include <gtest/gtest.h>
using namespace skopra;
TEST(Convert, Smoke) { EXPECT_EQ(FloatToStr(12.5), "12.5"); }
