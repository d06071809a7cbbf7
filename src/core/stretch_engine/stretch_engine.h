#ifndef LARKSPIN_STRETCH_ENGINE_H
#define LARKSPIN_STRETCH_ENGINE_H
/*
 * Time-stretch engine: changes the duration of interleaved 32-bit float audio
 * without changing its pitch. Frame i, channel c of a buffer is at index
 * i * channels + c. Each process call is told how many input frames it gets and
 * how many output frames it must make; their ratio is the local stretch.
 *
 * An engine belongs to one caller and is used by one thread at a time; engines
 * share nothing. Nothing here allocates after stretch_create. The four operations
 * return true when they complete and false when they cannot (no engine, or a
 * frame count below 0 or above 2,147,483,647); a false leaves the engine as it
 * was.
 */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StretchEngine StretchEngine;

/* channels >= 1, block B >= 1, interval H in 1 .. B. NULL when the arguments are
 * out of range or memory runs out. */
StretchEngine* stretch_create(int32_t channels, int32_t block, int32_t interval);
/* NULL is allowed. */
void stretch_destroy(StretchEngine* engine);

/* Input frames needed before output corresponds to input: B - floor(B / 2). */
int64_t stretch_input_latency(const StretchEngine* engine);
/* Frames by which output trails the analysed input: floor(B / 2). */
int64_t stretch_output_latency(const StretchEngine* engine);

/* Consumes input_frames frames and writes exactly output_frames frames. */
bool stretch_process(StretchEngine* engine, const float* input, int64_t input_frames, float* output,
                     int64_t output_frames);
/* Back to the just-created state (the random sequence goes on). */
bool stretch_reset(StretchEngine* engine);
/* Primes the history with the last B + H input frames without output; the next
 * block treats the input as played at `rate` (input frames per output frame). */
bool stretch_seek(StretchEngine* engine, const float* input, int64_t input_frames, double rate);
/* End of stream: writes up to B frames of remaining output, folding what follows
 * onto the end so the tail fades instead of being cut. */
bool stretch_flush(StretchEngine* engine, float* output, int64_t output_frames);

#ifdef __cplusplus
}
#endif

#endif
