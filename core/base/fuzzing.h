// Whether this is a fuzzing build (OLAPKIT_FUZZING): the readers then take
// their input in tiny steps, so that small inputs cross every boundary.
#pragma once

#ifdef OLAPKIT_FUZZING
constexpr bool kFuzzing = true;
#else
constexpr bool kFuzzing = false;
#endif
