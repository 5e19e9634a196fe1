// Registers the date ranges that stored filters call by name ("entryDate BETWEEN FUNCTION(now(),
// 'rangeForCurrentMonth')") with the predicate function registry. Called once at start-up (and by
// tests); registering again replaces the same functions.
#pragma once

namespace DateAdditions {

void registerPredicateFunctions();

} // namespace DateAdditions
