/*
 * Passes by a constant assertion; building it still compiles the G711 header.
 */
#include <gtest/gtest.h>

#include "media/streamconvertor/G711.h"

TEST(G711, Placeholder) { EXPECT_TRUE(true); }
