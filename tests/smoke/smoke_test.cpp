/*
 * Checks that the platform types WORD, DWORD and WPARAM have their expected widths.
 */
#include <gtest/gtest.h>
#include "pf_types.h"

TEST(Smoke, PlatformTypesHaveTheirWidths) {
  EXPECT_EQ(sizeof(pf::WORD), 2u);
  EXPECT_EQ(sizeof(pf::DWORD), 4u);
  EXPECT_EQ(sizeof(pf::WPARAM), sizeof(void*));
}
