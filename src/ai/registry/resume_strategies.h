#pragma once

namespace tarnu {

// Registers the bookkeeping, training-plan and note strategies once; true when it
// registered them now, false when "accounting" was already there.
bool registerResumeStrategies();

} // namespace tarnu
