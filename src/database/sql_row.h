#pragma once

// SqlRow lives in the core layer so that records can convert to and from it.
#include "core/sql_row.h"
