#pragma once

// Tells ThreadSanitizer about hand-overs through Qt's event queue. Qt is not
// built with ThreadSanitizer, so the locks that order a post from another
// thread with the event loop that runs it are invisible to it.
//
// Our own hand-overs: the poster marks the handed-over object with
// TDW_HAND_OVER_RELEASE just before it posts, and the main thread marks the
// same address with TDW_HAND_OVER_ACQUIRE before it reads anything of it.
// Everything the poster wrote before the release is then ordered before what
// follows the acquire.
//
// A library's hand-over between threads of its own, which no code of ours
// can mark (an X event that Qt's X11 thread reads from libxcb and queues for
// the main thread): TDW_LIBRARY_HAND_OVER_BEGIN/END around copying it out,
// which ThreadSanitizer then does not check.
//
// All of them are empty outside the ThreadSanitizer build.

#if defined(__SANITIZE_THREAD__)
#define TDW_HAND_OVER_ANNOTATED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TDW_HAND_OVER_ANNOTATED 1
#endif
#endif

#ifdef TDW_HAND_OVER_ANNOTATED
#include <sanitizer/tsan_interface.h>
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#define TDW_HAND_OVER_RELEASE(addr) __tsan_release(const_cast<void*>(static_cast<const volatile void*>(addr)))
#define TDW_HAND_OVER_ACQUIRE(addr) __tsan_acquire(const_cast<void*>(static_cast<const volatile void*>(addr)))
#define TDW_LIBRARY_HAND_OVER_BEGIN() AnnotateIgnoreReadsBegin(__FILE__, __LINE__)
#define TDW_LIBRARY_HAND_OVER_END() AnnotateIgnoreReadsEnd(__FILE__, __LINE__)
#else
#define TDW_HAND_OVER_RELEASE(addr) static_cast<void>(addr)
#define TDW_HAND_OVER_ACQUIRE(addr) static_cast<void>(addr)
#define TDW_LIBRARY_HAND_OVER_BEGIN() static_cast<void>(0)
#define TDW_LIBRARY_HAND_OVER_END() static_cast<void>(0)
#endif
