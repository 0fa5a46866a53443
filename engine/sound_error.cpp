/*
 * Keeps one global error code, which stays until something overwrites it.
 */
#include "engine/sound_error.h"

int sound_layer_error = kSoundOk;

int sound_layer_fail(int code)
{
    sound_layer_error = code;
    return 0;
}
