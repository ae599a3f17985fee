#pragma once
// Lock annotations: which mutex guards which member, and which functions need it held. Under
// clang (the compiler or clang-tidy with -Wthread-safety) they are checked; under gcc they expand
// to nothing and serve as documentation.
#if defined(__clang__)
#define BRISKLET_THREAD_ATTR(x) __attribute__((x))
#else
#define BRISKLET_THREAD_ATTR(x)
#endif

#define CAPABILITY(x) BRISKLET_THREAD_ATTR(capability(x))
#define SCOPED_CAPABILITY BRISKLET_THREAD_ATTR(scoped_lockable)
#define GUARDED_BY(x) BRISKLET_THREAD_ATTR(guarded_by(x))
#define PT_GUARDED_BY(x) BRISKLET_THREAD_ATTR(pt_guarded_by(x))
#define REQUIRES(...) BRISKLET_THREAD_ATTR(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) BRISKLET_THREAD_ATTR(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) BRISKLET_THREAD_ATTR(acquire_capability(__VA_ARGS__))
#define RELEASE(...) BRISKLET_THREAD_ATTR(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) BRISKLET_THREAD_ATTR(try_acquire_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS BRISKLET_THREAD_ATTR(no_thread_safety_analysis)
