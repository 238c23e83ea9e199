#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build (make fuzz, make fuzz-check).
#   scripts/fuzz.sh <build dir> regress            every target over every input of its corpus once
#   scripts/fuzz.sh <build dir> campaign <seconds> every target fuzzed for that long from its corpus
# Targets run side by side, one per core (FUZZ_JOBS sets how many at once). A campaign tries inputs
# of up to 1 MB for the text readers (FUZZ_MAX_LEN; 32 KB for the image decoders). Each input may
# take at most 2 s (FUZZ_TIMEOUT; 10 s for the rich note and pasted Markdown, see below): a reader linear in its input reads 1 MB well within that even
# under the sanitizers, so an input that takes longer shows superlinear work. Each may allocate at
# most 512 MB at once (2.5 GB in all); beyond that libFuzzer reports a hang or a memory fault. Inputs a
# campaign finds that add coverage go to <build dir>/fuzz-corpus/<name>/ (the committed corpus is
# left alone); a failing input goes to <build dir>/fuzz-findings/ and fails the run. Prints one line
# per target with the executions run. FUZZ_TARGETS (names without "fuzz_") limits the targets.
set -euo pipefail
build_dir="$(cd "$1" && pwd)"
mode="$2"
seconds="${3:-60}"
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fuzz_dir="$repo_root/fuzz"
logs="$build_dir/fuzz-logs"
findings="$build_dir/fuzz-findings"
mkdir -p "$logs" "$findings"
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

names=()
if [[ -n "${FUZZ_TARGETS:-}" ]]; then
  read -r -a names <<<"$FUZZ_TARGETS"
else
  for source in "$fuzz_dir"/fuzz_*.cpp; do
    name="$(basename "$source" .cpp)"
    names+=("${name#fuzz_}")
  done
fi

run_one() {
  local name="$1" binary="$build_dir/fuzz/fuzz_$1" corpus="$fuzz_dir/corpus/$1" log="$logs/$1.$mode.log"
  # Leaks are not looked for (ASAN_OPTIONS above): -detect_leaks=0 also keeps libFuzzer from running
  # again every input after which Qt's caches hold more allocations than before.
  # A rich note (and a Markdown paste) reads at most its element budget into Qt's document, whatever
  # its length: some 3 to 4 s under the sanitizers for the rich note's three readings of 1 MB of
  # elements, so these get 10 s an input; what takes longer is still superlinear.
  local timeout="${FUZZ_TIMEOUT:-2}"
  case "$name" in
    note_rich_text | note_markdown) timeout="${FUZZ_TIMEOUT:-10}" ;;
  esac
  local options=("-timeout=$timeout" -detect_leaks=0 -malloc_limit_mb=512 -rss_limit_mb=2560 -print_final_stats=1
                 "-artifact_prefix=$findings/$name-")
  # Pictures are binary and their decoders are bounded by the picture's size, not by this length.
  local max_len="${FUZZ_MAX_LEN:-1048576}"
  case "$name" in
    image_sniffer) max_len=32768 ;;
  esac
  [[ -f "$fuzz_dir/dict/$name.dict" ]] && options+=("-dict=$fuzz_dir/dict/$name.dict")
  if [[ ! -x "$binary" || ! -d "$corpus" ]]; then
    echo "fuzz $name: missing program or corpus" >&2
    return 1
  fi
  local status=0
  if [[ "$mode" == regress ]]; then
    "$binary" "${options[@]}" "$corpus"/* >"$log" 2>&1 || status=$?
  else
    local found="$build_dir/fuzz-corpus/$name"
    mkdir -p "$found"
    "$binary" "${options[@]}" -max_len="$max_len" -max_total_time="$seconds" "$found" "$corpus" >"$log" 2>&1 || status=$?
  fi
  local runs
  if [[ "$mode" == regress ]]; then
    runs="$(find "$corpus" -type f | wc -l)"
  else
    runs="$(grep -o 'number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)"
  fi
  if [[ $status -ne 0 ]]; then
    echo "fuzz $name ($mode): FAILED after ${runs:-?} executions; see $log"
    grep -E 'ERROR|runtime error|fuzz check failed|Test unit written' "$log" | head -5
    return 1
  fi
  echo "fuzz $name ($mode): ${runs:-0} executions, nothing found"
}
export -f run_one
export build_dir fuzz_dir logs findings mode seconds

printf '%s\n' "${names[@]}" | xargs -P "${FUZZ_JOBS:-$(nproc)}" -I{} bash -c 'run_one "$@"' _ {}
