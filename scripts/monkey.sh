#!/bin/sh
# The monkey test for long: seeded random clicks, drags, wheel turns and keys on the demo patch in zsyedit, then a
# check that the window still answers and that the program ends cleanly; zsyedit's resident size is printed every
# ten seconds. Usage: scripts/monkey.sh [seconds, default 600] [build folder, default build; build-asan checks
# memory errors and leaks too].
cd "$(dirname "$0")/.."
ZSY_MONKEY_SECONDS=${1:-600} exec "${2:-build}/tests/test_editor" --gtest_filter=ZsyeditProgram.MonkeyInputLeavesItAnswering
