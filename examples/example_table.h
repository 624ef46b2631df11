// The macros of the example key macro file examples/KEYS.BIN.
#pragma once

#include "support/fixture_table.h"

fixture_table example_table();
