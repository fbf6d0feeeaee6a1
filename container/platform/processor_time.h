// How much processor time the calling thread has had: where it falls
// behind the wall clock, the thread shares its core with others.
#pragma once

namespace brevox::detail {

// Seconds of processor time (user and system) the calling thread has used.
double ThreadProcessorSeconds();

}  // namespace brevox::detail
