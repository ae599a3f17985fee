#pragma once
// The children RunProcess is running now, for a program that stops: each runs in a process group
// of its own, and every such group is killed here.

namespace brisklet {

// Kills the process group of every running child (SIGKILL).
void KillAllChildren();

}  // namespace brisklet
