#pragma once

namespace paintwarmup {

// Draws, on a thread of its own, the kinds of shape the first pages paint, so the window's first picture does not
// wait for one-time costs: the raster engine shares the fill of any shape taller than a few dozen lines out to
// worker threads, which it starts at its first such fill (about 2 ms a thread here, waited for by the painter), and
// its first dashed outline and translucent fill set up their code and tables. Once per process; returns at once.
void start();

} // namespace paintwarmup
