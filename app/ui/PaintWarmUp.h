#pragma once

namespace paintwarmup {

// Draws, on a thread of its own, the kinds of shape the first pages paint, so the window's first picture does not
// wait for one-time costs: the raster engine shares the blending of longer runs of pixels (a rounded or translucent
// shape a few dozen lines tall, a dashed outline) out to the global thread pool, whose workers it starts at the
// first such shape while the painter waits (about 2 ms here), and its first dashed outline and translucent fill set
// up their code. Once per process; returns at once.
void start();

} // namespace paintwarmup
