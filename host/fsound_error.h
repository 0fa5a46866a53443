// Audio host: the sound library layer's last error, which its stream and sample calls share.
#pragma once

// What FSOUND_GetError reports.
extern int sound_layer_error;

// Records `code` as the last error; returns 0, the calls' value for a failure.
int sound_layer_fail(int code);
