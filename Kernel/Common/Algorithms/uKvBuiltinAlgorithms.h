// The composition point of the algorithm families: the one place that knows every built-in algorithm.
#pragma once

// Registers the built-in algorithms with the kernel data module and their class-level policies, once per process
// (later calls do nothing). Called by the program entry and the test main before any worker thread exists; each
// algorithm family is described by one record (uKvAlgorithmFamily), from which every registry is filled.
void RegisterBuiltinAlgorithms();
