#pragma once
// The children RunProcess is running now, for a program that stops: each runs in a process group
// of its own, and every such group is killed here.

namespace brisklet {

// Kills the process group of every running child (SIGKILL).
void KillAllChildren();

// For a program that ends: kills every running child and refuses to start any other from now on,
// so a retry or fallback that follows a killed run fails at once (kCancelled, "program is
// stopping") instead of starting a new child the stop would wait for.
void StopAllChildren();

}  // namespace brisklet
