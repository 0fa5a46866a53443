// Fuzzing: what every libFuzzer target of the project shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class GENERATOR;

// A fatal exit of the code under test, turned into an unwinding the fuzzer survives.
struct FatalExit {
    int status;
};

// Every target starts alike (LLVMFuzzerInitialize is defined once, with this): the readers'
// messages go to /dev/null (they would drown the fuzzer's report), fatal exits become FatalExit,
// and the note table is built.

// Writes the input to a file of this process named name (e.g. "input.zsy") and returns its path.
std::string input_file(const char* name, const std::uint8_t* data, std::size_t size);

// The bytes of a file; empty when it cannot be read.
std::string file_bytes(const std::string& path);

// Stops the fuzzer on an input that breaks an invariant, saying which, so that it is kept as a crash.
void require(bool holds, const char* invariant);

// Plays two copies of a patch for a few blocks, module by module and through the render plan,
// both from the same seed of the shared generator; stops the fuzzer if a 16-bit sample differs.
void require_same_renders(GENERATOR& reference, GENERATOR& planned);
