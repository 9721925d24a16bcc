#pragma once
// The C interface of the audio back end, a small shared library of ours on libVLC that the
// program carries in its resources and maps from memory. One sound is one stream over memory
// that the caller owns and keeps alive until the stream is freed.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Counted: every successful call needs one GlimAudio_Free, and the output stays open until the
// last. outputModule names the libVLC audio output ("adummy" plays into nothing); null or empty
// takes the default device. 1 when the back end can play, else 0 (no stream can then be made).
typedef int (*TGlimAudioInit)(const char* outputModule);
typedef void (*TGlimAudioFree)(void);
// A stream over size bytes at data; looping plays it again from the start at its end.
// Null when nothing can be made of the arguments.
typedef void* (*TGlimAudioStreamCreate)(const void* data, int64_t size, int loop);
typedef int (*TGlimAudioChannelPlay)(void* stream, int restart);
typedef int (*TGlimAudioChannelStop)(void* stream);
typedef void (*TGlimAudioStreamFree)(void* stream);
// 1 while the stream is opening, buffering or playing.
typedef int (*TGlimAudioChannelIsActive)(void* stream);

#ifdef __cplusplus
}
#endif
