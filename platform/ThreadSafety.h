// Clang's thread-safety annotations: which lock guards a field, which lock a
// function needs or takes. Checked by the clang build with -Wthread-safety;
// other compilers see nothing.
#pragma once

#if defined(__clang__)
#define NEWORISTRA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define NEWORISTRA_THREAD_ANNOTATION(x)
#endif

// A class that is a lock.
#define CAPABILITY(name) NEWORISTRA_THREAD_ANNOTATION(capability(name))
// A class whose objects hold a lock for their lifetime.
#define SCOPED_CAPABILITY NEWORISTRA_THREAD_ANNOTATION(scoped_lockable)
// A field read and written only with `lock` held.
#define GUARDED_BY(lock) NEWORISTRA_THREAD_ANNOTATION(guarded_by(lock))
// A pointer whose target is used only with `lock` held.
#define PT_GUARDED_BY(lock) NEWORISTRA_THREAD_ANNOTATION(pt_guarded_by(lock))
// A function called only with the locks held.
#define REQUIRES(...) NEWORISTRA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that takes, or gives back, the locks (none: the object itself).
#define ACQUIRE(...) NEWORISTRA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) NEWORISTRA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) NEWORISTRA_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// A function called only without the locks held (it takes them itself).
#define EXCLUDES(...) NEWORISTRA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that returns a reference to the lock.
#define RETURN_CAPABILITY(lock) NEWORISTRA_THREAD_ANNOTATION(lock_returned(lock))
// The few functions the analysis cannot follow (the locks themselves).
#define NO_THREAD_SAFETY_ANALYSIS NEWORISTRA_THREAD_ANNOTATION(no_thread_safety_analysis)
