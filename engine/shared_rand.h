// Synthesis engine: the random sequence the noises, the sequencers' reseeding and the scope's trace share.
#pragma once

// The C library's rand() sequence for the same seeds, drawn without its lock: the sound
// thread draws it on every sample of a noise. Patches' noises depend on this exact sequence.
void shared_srand(unsigned seed);
int shared_rand();
// n draws in a row, as n calls would give them.
void shared_rand_fill(int* out, int n);
